// The board-side command wrapper, run here with the local shells the way sshd
// runs it (its own session, the login shell in $SHELL, stdin a pipe that the
// client closes to stop the command).

#include "remotecommand.h"

#include <QtTest>

namespace {

// The outcome of one wrapped run: QProcess's exit status and code, everything written to each
// stream, and the elapsed milliseconds.
struct Run {
    QProcess::ExitStatus status;
    int exitCode;
    QByteArray out;
    QByteArray err;
    // Measured from just after start() until waitForFinished returns. It therefore includes
    // process start-up, any closeAfterMs pause and the command's own run.
    qint64 ms;
};

// closeAfterMs < 0: stdin stays open until the command ends by itself.
Run runWrapped(const QString &shell, const QString &command, int closeAfterMs = -1,
               RemoteCommand::Buffering buffering = RemoteCommand::Buffering::AsIs)
{
    QProcess p;
    // The environment is copied and only SHELL is replaced, so the wrapper finds the shell under
    // test as the login shell while PATH and the rest stay as the host has them.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SHELL"), shell);
    p.setProcessEnvironment(env);
    // setsid: a session of its own, as sshd gives each command, so that the
    // wrapper's "kill 0" reaches only the command's processes.
    p.start(QStringLiteral("setsid"),
            {shell, QStringLiteral("-c"),
             QString::fromStdString(RemoteCommand::wrap(command.toStdString(), buffering))});
    // Started before waitForStarted, so start-up time counts toward ms. Tests compare ms against
    // sums such as 300 + withinMs.
    QElapsedTimer clock;
    clock.start();
    p.waitForStarted();
    // The pause runs an event loop. Closing the write channel afterwards gives the wrapper
    // end-of-file on stdin, the same thing a client hanging up does.
    if (closeAfterMs >= 0) {
        QTest::qWait(closeAfterMs);
        p.closeWriteChannel();
    }
    // This is capped at 10 s. A wrapper that never ends therefore shows up as an ms near 10000,
    // which fails every timing check below, and the test does not block.
    p.waitForFinished(10000);
    // Both streams are read only once the process has ended, so each holds all of its output.
    return {p.exitStatus(), p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError(), clock.elapsed()};
}

// pgrep -f -x matches the whole command line exactly. "sleep 4242" finds only the sleep and not
// the shell running the loop that contains it. QProcess::execute returns pgrep's exit code (0 when
// something matched), and it returns a negative value when pgrep cannot run, so that case counts
// as not alive.
bool processAlive(const QString &pattern)
{
    return QProcess::execute(QStringLiteral("pgrep"), {QStringLiteral("-f"), QStringLiteral("-x"), pattern}) == 0;
}

} // namespace

// Each *_data slot fills a table whose columns the slot of the same name reads back by name with
// QFETCH, once per row.
class TestRemoteCommand : public QObject
{
    Q_OBJECT

private slots:
    void quote_data();
    void quote();
    void passesThrough_data();
    void passesThrough();
    void closingStdinEndsTheGroup_data();
    void closingStdinEndsTheGroup();
    void lineBufferingMakesOutputLive_data();
    void lineBufferingMakesOutputLive();
};

// Without this declaration the enum could not be a QTest column or be read with QFETCH.
Q_DECLARE_METATYPE(RemoteCommand::Buffering)

void TestRemoteCommand::quote_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("quoted");
    // Everything goes inside single quotes, where the shell treats every character literally.
    QTest::newRow("plain") << "ls -l" << "'ls -l'";
    // Empty text still yields '', so the shell sees one empty argument instead of none.
    QTest::newRow("empty") << "" << "''";
    // A single quote cannot appear inside single quotes, so it becomes '\'' (close, escaped quote,
    // reopen): it's → 'it'\''s'.
    QTest::newRow("single quote") << "it's" << "'it'\\''s'";
    QTest::newRow("specials stay literal") << "$HOME `x` \"y\" \\" << "'$HOME `x` \"y\" \\'";
}

void TestRemoteCommand::quote()
{
    QFETCH(QString, text);
    QFETCH(QString, quoted);
    QCOMPARE(QString::fromStdString(RemoteCommand::shellQuote(text.toStdString())), quoted);
}

void TestRemoteCommand::passesThrough_data()
{
    QTest::addColumn<QString>("shell");
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err");
    QTest::addColumn<RemoteCommand::Buffering>("buffering");

    // The Lines rows check that the buffering mode leaves exit codes, both streams and quoting
    // unchanged, including a last line without a newline ("printf p" gives "o\np").
    const auto lines = RemoteCommand::Buffering::Lines;
    QTest::newRow("lines: exit 42") << "/bin/sh" << "echo x; exit 42" << 42 << QByteArray("x\n") << QByteArray()
                                    << lines;
    QTest::newRow("lines: both streams") << "/bin/bash" << "echo o; echo e >&2; printf p" << 0 << QByteArray("o\np")
                                         << QByteArray("e\n") << lines;
    QTest::newRow("lines: quotes") << "/bin/sh" << "echo 'it'\"'\"'s' \"$((1+2))\"" << 0 << QByteArray("it's 3\n")
                                   << QByteArray() << lines;

    // The AsIs rows run under both shells. The shell path is prefixed to each row name to keep the
    // names unique.
    for (const QString &shell : {QStringLiteral("/bin/sh"), QStringLiteral("/bin/bash")}) {
        const QByteArray s = shell.toUtf8();
        const auto asIs = RemoteCommand::Buffering::AsIs;
        QTest::newRow(s + " exit 0") << shell << "echo hello" << 0 << QByteArray("hello\n") << QByteArray() << asIs;
        QTest::newRow(s + " exit 42") << shell << "echo x; exit 42" << 42 << QByteArray("x\n") << QByteArray() << asIs;
        QTest::newRow(s + " stderr") << shell << "echo e >&2; false" << 1 << QByteArray() << QByteArray("e\n") << asIs;
        QTest::newRow(s + " quotes") << shell << "echo 'it'\"'\"'s' \"$((1+2))\"" << 0 << QByteArray("it's 3\n")
                                     << QByteArray() << asIs;
        QTest::newRow(s + " trailing comment") << shell << "echo c # not a problem" << 0 << QByteArray("c\n")
                                               << QByteArray() << asIs;
        QTest::newRow(s + " several lines") << shell << "cat <<EOF\nline 1\nEOF\necho done" << 0
                                            << QByteArray("line 1\ndone\n") << QByteArray() << asIs;
        // In passesThrough, stdin stays open for the whole run, so this row expects cat to see end
        // of input at once. It also expects the run to end well inside the 3 s limit.
        QTest::newRow(s + " stdin is empty") << shell << "cat; echo end" << 0 << QByteArray("end\n") << QByteArray()
                                             << asIs;
    }
}

void TestRemoteCommand::passesThrough()
{
    QFETCH(QString, shell);
    QFETCH(QString, command);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);
    QFETCH(RemoteCommand::Buffering, buffering);

    // With -1 nothing from the test's side ends the command; only the command ending by itself
    // does.
    const Run r = runWrapped(shell, command, -1, buffering);
    QCOMPARE(r.status, QProcess::NormalExit);
    QCOMPARE(r.exitCode, exitCode);
    QCOMPARE(r.out, out);
    QCOMPARE(r.err, err);
    QVERIFY2(r.ms < 3000, "the command itself ends at once; so must the wrapper");
}

void TestRemoteCommand::closingStdinEndsTheGroup_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("child");
    QTest::addColumn<int>("withinMs");
    QTest::addColumn<RemoteCommand::Buffering>("buffering");
    const auto asIs = RemoteCommand::Buffering::AsIs;
    const auto lines = RemoteCommand::Buffering::Lines;
    // withinMs is the time allowed after stdin closes. 900 ms is allowed where the first signal
    // ends the command; 2500 ms is allowed for the rows that trap TERM.
    QTest::newRow("single command") << "sleep 4241" << "sleep 4241" << 900 << asIs;
    QTest::newRow("loop") << "while true; do sleep 4242; done" << "sleep 4242" << 900 << asIs;
    QTest::newRow("pipeline") << "sleep 4243 | cat" << "sleep 4243" << 900 << asIs;
    // Only the KILL a second later ends this one.
    QTest::newRow("ignores TERM") << "trap '' TERM; sleep 4244; sleep 4244" << "sleep 4244" << 2500 << asIs;
    QTest::newRow("lines: pipeline") << "sleep 4245 | grep x" << "sleep 4245" << 900 << lines;
    QTest::newRow("lines: ignores TERM") << "trap '' TERM; sleep 4246; sleep 4246" << "sleep 4246" << 2500 << lines;
}

void TestRemoteCommand::closingStdinEndsTheGroup()
{
    QFETCH(QString, command);
    QFETCH(QString, child);
    QFETCH(int, withinMs);
    QFETCH(RemoteCommand::Buffering, buffering);

    // Stdin closes 300 ms after start, so the whole run may last at most 300 + withinMs. For
    // "single command" that is 300 + 900 = 1200 ms.
    const Run r = runWrapped(QStringLiteral("/bin/bash"), command, 300, buffering);
    QVERIFY2(r.ms < 300 + withinMs, qPrintable(QString::number(r.ms)));
    // Either a signal ended the shell (CrashExit) or it exited with a non-zero code; either way it
    // did not end by itself with 0.
    QVERIFY(r.status == QProcess::CrashExit || r.exitCode != 0);
    // The sleep named in the row must disappear within 2 s. This checks that the whole process
    // group ended, not just the shell the test started.
    QTRY_VERIFY_WITH_TIMEOUT(!processAlive(child), 2000);
}

void TestRemoteCommand::lineBufferingMakesOutputLive_data()
{
    QTest::addColumn<RemoteCommand::Buffering>("buffering");
    QTest::addColumn<bool>("live");
    QTest::newRow("lines") << RemoteCommand::Buffering::Lines << true;
    // The reference: without the wrapper's help grep holds its lines back
    // until it exits, so the test would notice a wrapper that does nothing.
    QTest::newRow("as is") << RemoteCommand::Buffering::AsIs << false;
}

void TestRemoteCommand::lineBufferingMakesOutputLive()
{
    QFETCH(RemoteCommand::Buffering, buffering);
    QFETCH(bool, live);
    if (QStandardPaths::findExecutable(QStringLiteral("stdbuf")).isEmpty())
        QSKIP("stdbuf is not installed here");

    // grep, like ping or iperf3, buffers its output when it is not a terminal.
    const QString command = QStringLiteral("for i in 1 2 3; do echo line$i; sleep 0.4; done | grep line");
    QProcess p;
    // Unlike runWrapped, no SHELL is set here, and stdin stays open until the command ends.
    p.start(QStringLiteral("setsid"),
            {QStringLiteral("/bin/sh"), QStringLiteral("-c"),
             QString::fromStdString(RemoteCommand::wrap(command.toStdString(), buffering))});
    QVERIFY(p.waitForStarted());
    QElapsedTimer clock;
    clock.start();
    QVector<qint64> arrivals;
    QByteArray out;
    // The loop runs while the process lives or unread bytes remain. It waits at most 5 s for new
    // data and leaves early on a timeout or when the process has ended.
    while (p.state() != QProcess::NotRunning || p.bytesAvailable() > 0) {
        if (p.bytesAvailable() == 0 && !p.waitForReadyRead(5000))
            break;
        const QByteArray got = p.readAllStandardOutput();
        out += got;
        // Each newline in a chunk records one arrival time. Lines that come in one chunk share a
        // time, so their spread is 0.
        for (int i = 0; i < got.count('\n'); ++i)
            arrivals.append(clock.elapsed());
    }
    p.waitForFinished(5000);
    QCOMPARE(out, QByteArray("line1\nline2\nline3\n"));
    QCOMPARE(arrivals.size(), 3);
    // Example: with live output the lines arrive near 0, 400 and 800 ms, a spread of about 800,
    // which is at least 600. When grep holds its output back until exit, all three lines come in
    // one chunk and the spread is 0, below 200.
    const qint64 spread = arrivals.last() - arrivals.first();
    if (live)
        QVERIFY2(spread >= 600, qPrintable(QString::number(spread)));
    else
        QVERIFY2(spread < 200, qPrintable(QString::number(spread)));
}

// Creates a QCoreApplication without a GUI, so QProcess and qWait have an event loop to run.
QTEST_GUILESS_MAIN(TestRemoteCommand)
#include "tst_remotecommand.moc"
