// RemoteScriptRun against the sandboxed test board: lines cut from the
// stream whatever the chunks, the command's status, and the three ways a run
// ends early.

#include "boardshell.h"
#include "remotescriptrun.h"
#include "sshhelper.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>

namespace {

struct Line {
    QString text;
    bool isError;
};

} // namespace

class TestRemoteScriptRun : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void linesAndStatus_data();
    void linesAndStatus();
    void eventLoopTurnsMeanwhile();
    void cancelEndsTheCommand();
    void timeOutEndsTheCommand();
    void notConnectedDoesNotStart();

private:
    // One SSH session per test function, opened in init() and released in cleanup() before the
    // board-side cleanup runs.
    std::unique_ptr<SSHHelper> m_ssh;
};

void TestRemoteScriptRun::init()
{
    // Skipping in init() skips the current test function when no board is available.
    if (!BoardShell::available())
        QSKIP(BoardShell::unavailableReason());
    m_ssh = std::make_unique<SSHHelper>();
    // Fails the test function unless the session is up within 5000 ms.
    QVERIFY(m_ssh->connectToHost(BoardShell::boardIp(), BoardShell::boardPort(), BoardShell::boardUser(),
                                 BoardShell::boardPassword(), QString(), 5000));
}

void TestRemoteScriptRun::cleanup()
{
    m_ssh.reset();
    if (BoardShell::available())
        BoardShell::run(QStringLiteral("board"), QStringLiteral("pkill -f 'kelvaron[-]rsr'; exit 0"));
}

void TestRemoteScriptRun::linesAndStatus_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("out");
    QTest::addColumn<QStringList>("err");
    QTest::addColumn<int>("status");
    QTest::newRow("plain lines") << "echo one; echo two" << QStringList{"one", "two"} << QStringList() << 0;
    // Pauses cut the output mid-word: "hal" and "f" must join into one line, and "next" must wait
    // for " part" and its line break.
    QTest::newRow("line split across pauses")
        << "printf 'hal'; sleep 0.3; printf 'f\\nnext'; sleep 0.3; printf ' part\\n'"
        << QStringList{"half", "next part"} << QStringList() << 0;
    // Text left without a final line break is still emitted as a line when the command ends.
    QTest::newRow("last line without a break") << "printf 'a\\nb'" << QStringList{"a", "b"} << QStringList() << 0;
    // A carriage return before each line feed is removed, not kept in the line.
    QTest::newRow("carriage returns dropped") << "printf 'x\\r\\ny\\r\\n'" << QStringList{"x", "y"} << QStringList() << 0;
    QTest::newRow("empty line kept") << "printf 'a\\n\\nb\\n'" << QStringList{"a", "", "b"} << QStringList() << 0;
    // Stderr lines come with isError true and stdout lines with false, and exitCode() returns the
    // command's own status, 3.
    QTest::newRow("errors apart, status") << "echo out; echo bad >&2; exit 3" << QStringList{"out"}
                                          << QStringList{"bad"} << 3;
    QTest::newRow("nothing at all") << "true" << QStringList() << QStringList() << 0;
}

void TestRemoteScriptRun::linesAndStatus()
{
    QFETCH(QString, command);
    QFETCH(QStringList, out);
    QFETCH(QStringList, err);
    QFETCH(int, status);
    // The second argument is the cancel check; this one never cancels.
    RemoteScriptRun run(*m_ssh, [] { return false; });
    QStringList gotOut;
    QStringList gotErr;
    connect(&run, &RemoteScriptRun::outputLine, [&](const QString &line, bool isError) {
        (isError ? gotErr : gotOut) << line;
    });
    // The Outcome values are compared as ints so that QCOMPARE can print them.
    QCOMPARE(int(run.run(command, 20000)), int(RemoteScriptRun::Outcome::Finished));
    QCOMPARE(run.exitCode(), status);
    QCOMPARE(gotOut, out);
    QCOMPARE(gotErr, err);
}

// Lines arrive while the command still runs, and the event loop turns.
void TestRemoteScriptRun::eventLoopTurnsMeanwhile()
{
    RemoteScriptRun run(*m_ssh, [] { return false; });
    int ticks = 0;
    // The 10 ms timer counts event-loop turns while run() is blocking.
    QTimer ticker;
    ticker.setInterval(10);
    connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start();
    int ticksAtFirst = -1;
    QStringList lines;
    connect(&run, &RemoteScriptRun::outputLine, [&](const QString &line, bool) {
        lines << line;
        if (ticksAtFirst < 0)
            ticksAtFirst = ticks;
    });
    QCOMPARE(int(run.run(QStringLiteral("echo first; sleep 1; echo second"), 20000)),
             int(RemoteScriptRun::Outcome::Finished));
    QCOMPARE(lines, (QStringList{"first", "second"}));
    // The first line came before the second's wait, and the timer kept
    // firing through the second of sleep.
    QVERIFY(ticksAtFirst >= 0);
    // One second of remote sleep gives about 100 ticks at 10 ms; requiring 30 shows that events
    // kept flowing, without depending on exact timer precision.
    QVERIFY2(ticks - ticksAtFirst >= 30, qPrintable(QString::number(ticks - ticksAtFirst)));
}

void TestRemoteScriptRun::cancelEndsTheCommand()
{
    bool cancel = false;
    RemoteScriptRun run(*m_ssh, [&cancel] { return cancel; });
    // The handler sets the flag as soon as "started" arrives, and the cancel check sees it on its
    // next call.
    connect(&run, &RemoteScriptRun::outputLine, [&cancel](const QString &line, bool) {
        if (line == QStringLiteral("started"))
            cancel = true;
    });
    QElapsedTimer clock;
    clock.start();
    // The sleep length gives pgrep a unique command line, and the trailing echo puts kelvaron-rsr
    // on the remote shell so cleanup() can find it.
    QCOMPARE(int(run.run(QStringLiteral("echo started; sleep 20.25; echo kelvaron-rsr-after"), 60000)),
             int(RemoteScriptRun::Outcome::Cancelled));
    // Must return long before the 20 s sleep would end.
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
    // pgrep exits with 1 when no process matches, so the remote sleep was killed and not merely
    // left running.
    QCOMPARE(BoardShell::run(QStringLiteral("board"), QStringLiteral("pgrep -f '^sleep 20[.]25'")).exitCode, 1);
    // The session can run the next command.
    QString output;
    // The same session still runs a command, returns status 0 and captures its output with the
    // line break.
    QCOMPARE(m_ssh->executeCommand(QStringLiteral("echo next"), output, 5000), 0);
    QCOMPARE(output, QStringLiteral("next\n"));
}

void TestRemoteScriptRun::timeOutEndsTheCommand()
{
    RemoteScriptRun run(*m_ssh, [] { return false; });
    QElapsedTimer clock;
    clock.start();
    // A 500 ms limit against a 20.5 s sleep must yield TimedOut.
    QCOMPARE(int(run.run(QStringLiteral("sleep 20.5"), 500)), int(RemoteScriptRun::Outcome::TimedOut));
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(BoardShell::run(QStringLiteral("board"), QStringLiteral("pgrep -f '^sleep 20[.]5'")).exitCode, 1);
}

void TestRemoteScriptRun::notConnectedDoesNotStart()
{
    // With the session closed, run() must refuse to start the command.
    m_ssh->disconnectFromHost();
    RemoteScriptRun run(*m_ssh, [] { return false; });
    QCOMPARE(int(run.run(QStringLiteral("echo hi"), 5000)), int(RemoteScriptRun::Outcome::NotStarted));
}

QTEST_GUILESS_MAIN(TestRemoteScriptRun)
#include "tst_remotescriptrun.moc"
