// SSHHelper against the sandboxed test board: connecting, blocking and
// asynchronous commands, transfers, host keys and a board that goes away.

#include "boardshell.h"
#include "logcapture.h"
#include "signalcollector.h"
#include "sshhelper.h"

#include <QtTest>

namespace {

// The timeout connectBoard uses unless a test passes its own.
constexpr int ConnectTimeoutMs = 5000;

// Fills size / 4 32-bit words. Any 1 to 3 bytes left over when size is not a multiple of 4 stay
// zero.
QByteArray randomBytes(int size)
{
    QByteArray data(size, '\0');
    auto *words = reinterpret_cast<quint32 *>(data.data());
    QRandomGenerator::global()->fillRange(words, size / 4);
    return data;
}

// Creates the parent directories first. Returns true only if the file opened and every byte was
// written; relative paths are taken from the current directory.
bool writeLocal(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// A file that cannot be opened reads as an empty array, the same as an empty file.
QByteArray readLocal(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Lines of the board's sshd log that record a password attempt.
int passwordAttempts()
{
    const auto r = BoardShell::run(QStringLiteral("board"),
                                   QStringLiteral("grep -c -E 'password for|Failed password|Accepted password' "
                                                  "\"$BOARD_RUN/sshd.log\" || true"));
    return r.out.trimmed().toInt();
}

bool boardHasProcess(const QString &pattern)
{
    // The pattern is placed inside single quotes, so it must not contain one. With -x it must
    // equal the whole command line.
    return BoardShell::run(QStringLiteral("board"), QStringLiteral("pgrep -f -x '%1'").arg(pattern)).exitCode == 0;
}

} // namespace

class TestSshHelper : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void connects();
    void connectFailsInTime_data();
    void connectFailsInTime();
    void connectWhenConnectedKeepsSession();
    void valuesWithBlanksAndQuotesReachTheBoard();

    void executeExitCodes_data();
    void executeExitCodes();
    void executeCollectsBothStreams();
    void executeLargeOutputIsCut();
    void executeBlankCommand_data();
    void executeBlankCommand();
    void executeTimeoutEndsRemoteCommand();

    void asyncStreamsWhileRunning();
    void asyncSecondCommandRefused();
    void stopCommandEndsSleep();
    void asyncOutputFlowsDuringBlockingCalls();

    void fileRoundTrip();
    void uploadCreatesMissingDirectory();
    void writeContentModes();
    void transferFailures();

    void hostKeyChangeRefusedBeforePassword();

    void disconnectTwice();
    void droppedBoard();

private:
    // Connects with the board's address and credentials and an empty fifth argument. It returns
    // connectToHost's result.
    bool connectBoard(SSHHelper &ssh, int timeoutMs = ConnectTimeoutMs);
    bool restartSshd(const QString &option = QString());
};

bool TestSshHelper::connectBoard(SSHHelper &ssh, int timeoutMs)
{
    return ssh.connectToHost(BoardShell::boardIp(), BoardShell::boardPort(), BoardShell::boardUser(),
                             BoardShell::boardPassword(), QString(), timeoutMs);
}

bool TestSshHelper::restartSshd(const QString &option)
{
    // An empty option runs the restart script with no option at all.
    return BoardShell::run(QStringLiteral("board"), QStringLiteral("\"$BOARD_RUN/sshd-restart\" %1").arg(option))
               .exitCode == 0;
}

void TestSshHelper::init()
{
    if (!BoardShell::available())
        QSKIP(BoardShell::unavailableReason());
}

void TestSshHelper::cleanup()
{
    if (!BoardShell::available())
        return;
    // The remote scratch tree is removed after every test, whether it passed or failed.
    BoardShell::run(QStringLiteral("board"), QStringLiteral("rm -rf /tmp/kelvaron-t"));
    // A test that failed half-way may have left sshd down or with other
    // keys; the next one finds the usual board.
    if (QTest::currentTestFailed())
        restartSshd(QStringLiteral("--fixture-host-key"));
}

void TestSshHelper::connects()
{
    SSHHelper ssh;
    QVERIFY(!ssh.isConnected());
    QVERIFY(connectBoard(ssh));
    QVERIFY(ssh.isConnected());
    QVERIFY(!ssh.isCommandRunning());
    // The relative path shows that connecting recorded the host key in a file under the current
    // directory.
    QVERIFY(QFileInfo(QStringLiteral("config/kelvaron/known_hosts")).isFile());
}

void TestSshHelper::connectFailsInTime_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("password");

    QTest::newRow("wrong password") << BoardShell::boardIp() << BoardShell::boardPort() << "not-quillet";
    // The three rows are a refused password, a refused connection, and an address that never
    // answers, the last being the case that uses the whole timeout.
    QTest::newRow("closed port") << "127.0.0.1" << 2 << BoardShell::boardPassword();
    // Inside the sandbox nobody owns this address.
    QTest::newRow("nobody there") << "192.168.1.121" << 22 << BoardShell::boardPassword();
}

void TestSshHelper::connectFailsInTime()
{
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, password);

    const int timeoutMs = 2000;
    SSHHelper ssh;
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!ssh.connectToHost(host, port, BoardShell::boardUser(), password, QString(), timeoutMs));
    // Each failure must come back within the 2 s timeout plus 1.5 s.
    QVERIFY2(clock.elapsed() < timeoutMs + 1500, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!ssh.isConnected());
    QString output = QStringLiteral("kept");
    // After a failed connect, commands are refused with NotRun.
    QCOMPARE(ssh.executeCommand(QStringLiteral("true"), output, 1000), SSHHelper::NotRun);
}

void TestSshHelper::connectWhenConnectedKeepsSession()
{
    SSHHelper ssh;
    QVERIFY(connectBoard(ssh));
    QString before;
    // $SSH_CONNECTION holds the addresses and ports of this session, so the same text afterwards
    // means the same session.
    QCOMPARE(ssh.executeCommand(QStringLiteral("echo $SSH_CONNECTION"), before, 5000), 0);

    // Nobody owns this address; were it tried, the call would fail.
    QVERIFY(ssh.connectToHost(QStringLiteral("192.168.1.121"), 22, QStringLiteral("nobody"), QStringLiteral("x"),
                              QString(), 500));
    QString after;
    QCOMPARE(ssh.executeCommand(QStringLiteral("echo $SSH_CONNECTION"), after, 5000), 0);
    QCOMPARE(after, before);
}

void TestSshHelper::valuesWithBlanksAndQuotesReachTheBoard()
{
    const QString user = QStringLiteral("kelvaron test");
    const QString password = QStringLiteral("pa ss \"w\\ord' x");
    // A second login name for root's account (uid 0), with that password.
    QByteArray quotedPw = password.toUtf8();
    // Escapes the password for use inside single quotes in the board's shell: each ' becomes '\''.
    quotedPw.replace("'", "'\\''");
    // Appends passwd and shadow lines for an account whose name has a blank and whose uid is 0.
    // chpasswd then reads the "name:password" line and sets the password.
    const auto made = BoardShell::run(
        QStringLiteral("board"),
        QStringLiteral("echo 'kelvaron test:x:0:0::/root:/bin/bash' >> /etc/passwd && "
                       "echo 'kelvaron test:*:19000:0:99999:7:::' >> /etc/shadow && "
                       "printf '%s\\n' 'kelvaron test:%1' | chpasswd")
            .arg(QString::fromUtf8(quotedPw)));
    QVERIFY2(made.exitCode == 0, made.err.constData());

    SSHHelper ssh;
    QVERIFY(ssh.connectToHost(BoardShell::boardIp(), BoardShell::boardPort(), user, password, QString(),
                              ConnectTimeoutMs));
    QString out;
    QCOMPARE(ssh.executeCommand(QStringLiteral("id -u"), out, 5000), 0);
    // An id of 0 shows that the login under that name and exact password succeeded.
    QCOMPARE(out.trimmed(), QStringLiteral("0"));
}

void TestSshHelper::executeExitCodes_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");

    QTest::newRow("0") << "echo hello" << 0 << "hello\n";
    QTest::newRow("1") << "false" << 1 << "";
    QTest::newRow("42") << "echo before; exit 42" << 42 << "before\n";
    // printf '%s' x prints x with no newline. The leading blanks are kept, and the command still
    // runs.
    QTest::newRow("leading blanks kept") << "  printf '%s' x" << 0 << "x";
    QTest::newRow("utf-8") << QString::fromUtf8("echo 中文") << 0 << QString::fromUtf8("中文\n");
}

void TestSshHelper::executeExitCodes()
{
    QFETCH(QString, command);
    QFETCH(int, exitCode);
    QFETCH(QString, output);

    SSHHelper ssh;
    QVERIFY(connectBoard(ssh));
    // The preset text must be replaced, not appended to. For "false" the output must end up empty.
    QString out = QStringLiteral("stale");
    QCOMPARE(ssh.executeCommand(command, out, 10000), exitCode);
    QCOMPARE(out, output);
}

void TestSshHelper::executeCollectsBothStreams()
{
    SSHHelper ssh;
    QVERIFY(connectBoard(ssh));
    QString out;
    // The pause keeps stderr after stdout, so the single combined string has a fixed order.
    QCOMPARE(ssh.executeCommand(QStringLiteral("echo to-out; sleep 0.1; echo to-err >&2"), out, 10000), 0);
    QCOMPARE(out, QStringLiteral("to-out\nto-err\n"));
}

void TestSshHelper::executeLargeOutputIsCut()
{
    SSHHelper ssh;
    QVERIFY(connectBoard(ssh));
    QString out;
    // 3 bytes per character, so the cut has to respect character boundaries.
    const QString command = QString::fromUtf8("for i in $(seq 1 4000); do printf '中文'; done; echo; exit 7");
    // 4000 × 2 characters × 3 bytes is 24000 bytes, well past the 16383-byte limit. 16383 bytes
    // hold exactly 5461 whole characters, hence the check for more than 5000.
    QCOMPARE(ssh.executeCommand(command, out, 20000), 7);
    QVERIFY2(out.toUtf8().size() <= 16383, qPrintable(QString::number(out.toUtf8().size())));
    QVERIFY(out.size() > 5000);
    QVERIFY(!out.contains(QChar::ReplacementCharacter));
    QVERIFY(out.startsWith(QString::fromUtf8("中文中文")));

    // The session is still fine afterwards.
    QCOMPARE(ssh.executeCommand(QStringLiteral("echo ok"), out, 5000), 0);
    QCOMPARE(out, QStringLiteral("ok\n"));
}

void TestSshHelper::executeBlankCommand_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("empty") << "";
    QTest::newRow("blanks") << "   ";
    QTest::newRow("tabs and newlines") << "\t\n ";
}

void TestSshHelper::executeBlankCommand()
{
    QFETCH(QString, command);
    SSHHelper ssh;
    QVERIFY(connectBoard(ssh));
    QString out = QStringLiteral("left as it was");
    // Run by the board, a blank command would succeed with 0.
    QCOMPARE(ssh.executeCommand(command, out, 5000), SSHHelper::NotRun);
    QCOMPARE(out, QStringLiteral("left as it was"));
    // startCommand refuses the same blank text.
    QVERIFY(!ssh.startCommand(command, 0));
}

void TestSshHelper::executeTimeoutEndsRemoteCommand()
{
    SSHHelper ssh;
    QVERIFY(connectBoard(ssh));
    QString out = QStringLiteral("stale");
    QElapsedTimer clock;
    clock.start();
    // The 1000 ms limit runs out during the sleep, so a negative result is expected. The output
    // comes back empty even though "started" had been printed.
    const int rc = ssh.executeCommand(QStringLiteral("echo started; sleep 3131; echo never"), out, 1000);
    const qint64 took = clock.elapsed();
    QVERIFY(rc != 0);
    QVERIFY(rc < 0);
    QVERIFY2(took >= 900 && took < 2500, qPrintable(QString::number(took)));
    QVERIFY(out.isEmpty());
    // Giving up on the command must also end the remote sleep, and the session takes commands
    // afterwards.
    QTRY_VERIFY_WITH_TIMEOUT(!boardHasProcess(QStringLiteral("sleep 3131")), 3000);

    QCOMPARE(ssh.executeCommand(QStringLiteral("echo still here"), out, 5000), 0);
    QCOMPARE(out, QStringLiteral("still here\n"));
}

void TestSshHelper::asyncStreamsWhileRunning()
{
    SSHHelper ssh;
    // The collector records each signal of ssh with its kind, its values a and b, and its time in
    // ms. It is attached before connecting so that nothing is missed.
    SignalCollector events(&ssh);
    QVERIFY(connectBoard(ssh));
    QVERIFY(ssh.startCommand(
        QStringLiteral("for i in 1 2 3; do echo o$i; echo e$i >&2; sleep 0.2; done; exit 3"), 0));
    QVERIFY(ssh.isCommandRunning());

    // The first lines arrive while the command still runs.
    QTRY_VERIFY_WITH_TIMEOUT(events.text(SignalCollector::Output).contains(QStringLiteral("o1")), 3000);
    QTRY_VERIFY_WITH_TIMEOUT(events.text(SignalCollector::Error).contains(QStringLiteral("e1")), 3000);
    QCOMPARE(events.count(SignalCollector::Finished), 0);

    QTRY_COMPARE_WITH_TIMEOUT(events.count(SignalCollector::Finished), 1, 5000);
    QCOMPARE(events.text(SignalCollector::Output), QStringLiteral("o1\no2\no3\n"));
    QCOMPARE(events.text(SignalCollector::Error), QStringLiteral("e1\ne2\ne3\n"));
    const auto all = events.events();
    // The last event is Finished, with a carrying the exit code 3 set by "exit 3".
    QCOMPARE(all.last().kind, SignalCollector::Finished);
    QCOMPARE(all.last().a, 3);
    QVERIFY(!ssh.isCommandRunning());
    // A clean run emits no Reconnected signal.
    QCOMPARE(events.count(SignalCollector::Reconnected), 0);

    // The session takes the next command.
    QVERIFY(ssh.startCommand(QStringLiteral("echo again"), 0));
    QTRY_COMPARE_WITH_TIMEOUT(events.count(SignalCollector::Finished), 2, 5000);
    QCOMPARE(events.events().last().a, 0);
    QVERIFY(events.text(SignalCollector::Output).endsWith(QStringLiteral("again\n")));
}

void TestSshHelper::asyncSecondCommandRefused()
{
    SSHHelper ssh;
    SignalCollector events(&ssh);
    QVERIFY(connectBoard(ssh));
    QVERIFY(ssh.startCommand(QStringLiteral("sleep 2727"), 0));
    // The second start is refused while the sleep runs. After stopCommand, only one Finished
    // arrives and the output never contains "second".
    QVERIFY(!ssh.startCommand(QStringLiteral("echo second"), 0));
    ssh.stopCommand();
    QTRY_COMPARE_WITH_TIMEOUT(events.count(SignalCollector::Finished), 1, 3000);
    QVERIFY(!events.text(SignalCollector::Output).contains(QStringLiteral("second")));
}

void TestSshHelper::stopCommandEndsSleep()
{
    SSHHelper ssh;
    SignalCollector events(&ssh);
    QVERIFY(connectBoard(ssh));
    QVERIFY(ssh.startCommand(QStringLiteral("echo begin; sleep 100"), 0));
    QTRY_VERIFY_WITH_TIMEOUT(events.text(SignalCollector::Output).contains(QStringLiteral("begin")), 3000);
    QVERIFY(boardHasProcess(QStringLiteral("sleep 100")));

    // stopAt is taken in the collector's own time base so it can be compared with atMs.
    const qint64 stopAt = events.elapsedMs();
    ssh.stopCommand();
    QTRY_COMPARE_WITH_TIMEOUT(events.count(SignalCollector::Finished), 1, 3000);
    const auto all = events.events();
    // The sleep does not trap TERM, so it must end within 1 s of the stop.
    QVERIFY2(all.last().atMs - stopAt < 1000, qPrintable(QString::number(all.last().atMs - stopAt)));
    // A stopped command finishes with a non-zero code.
    QVERIFY(all.last().a != 0);
    QVERIFY(!boardHasProcess(QStringLiteral("sleep 100")));
    QVERIFY(!ssh.isCommandRunning());
    QVERIFY(ssh.isConnected());

    // Stopping with nothing running is harmless.
    ssh.stopCommand();
    QVERIFY(ssh.isConnected());
}

void TestSshHelper::asyncOutputFlowsDuringBlockingCalls()
{
    SSHHelper ssh;
    SignalCollector events(&ssh);
    QVERIFY(connectBoard(ssh));
    QVERIFY(ssh.startCommand(QStringLiteral("for i in $(seq 1 30); do echo tick$i; sleep 0.05; done"), 0));
    QTRY_VERIFY_WITH_TIMEOUT(events.text(SignalCollector::Output).contains(QStringLiteral("tick1")), 3000);

    // A blocking call of 1.5 s on this thread: the reader must keep going.
    const qint64 start = events.elapsedMs();
    QString out;
    QCOMPARE(ssh.executeCommand(QStringLiteral("sleep 1.5"), out, 10000), 0);
    const qint64 end = events.elapsedMs();
    int during = 0;
    for (const auto &e : events.events())
        if (e.kind == SignalCollector::Output && e.atMs > start + 100 && e.atMs < end - 100)
            ++during;
    QVERIFY2(during >= 5, qPrintable(QString::number(during)));
    // The command still finishes by itself afterwards.
    QTRY_COMPARE_WITH_TIMEOUT(events.count(SignalCollector::Finished), 1, 5000);
}

void TestSshHelper::fileRoundTrip()
{
    SSHHelper ssh;
    SignalCollector events(&ssh);
    QVERIFY(connectBoard(ssh));
    // 5 MiB of random bytes, so any corruption in either direction shows in the final comparison.
    const int size = 5 * 1024 * 1024;
    const QByteArray data = randomBytes(size);
    QVERIFY(writeLocal(QStringLiteral("upload/blob.bin"), data));

    QVERIFY(ssh.ensureRemoteDirectory(QStringLiteral("/tmp/kelvaron-t/a/b")));
    QVERIFY(ssh.ensureRemoteDirectory(QStringLiteral("/tmp/kelvaron-t/a/b"))); // exists already: fine

    // Collects the Progress events in order as (a, b) pairs, read here as (done, total) bytes.
    const auto progress = [&events] {
        QVector<QPair<int, int>> pairs;
        for (const auto &e : events.events())
            if (e.kind == SignalCollector::Progress)
                pairs.append({e.a, e.b});
        return pairs;
    };
    // True once the latest pair reports the transfer of that total as complete.
    const auto lastPairIs = [&](int total) {
        const auto pairs = progress();
        return !pairs.isEmpty() && pairs.last() == qMakePair(total, total);
    };

    QVERIFY(ssh.uploadFile(QStringLiteral("upload/blob.bin"), QStringLiteral("/tmp/kelvaron-t/a/b/blob.bin"), false));
    const auto remote = BoardShell::run(QStringLiteral("board"),
                                        QStringLiteral("stat -c %s /tmp/kelvaron-t/a/b/blob.bin"));
    // On failure, the message also carries a listing of the scratch tree and /tmp.
    QVERIFY2(remote.exitCode == 0, (remote.err + BoardShell::run(QStringLiteral("board"), QStringLiteral("find /tmp/kelvaron-t -ls; ls -la /tmp; findmnt /tmp")).out).constData());
    QCOMPARE(remote.out.trimmed().toInt(), size);
    // Progress signals may still arrive after uploadFile returns, so the check is polled.
    QTRY_VERIFY_WITH_TIMEOUT(lastPairIs(size), 2000);

    // A transfer with another total is reported again, up to its end.
    const int smaller = 3 * 1024 * 1024;
    QVERIFY(writeLocal(QStringLiteral("upload/smaller.bin"), data.left(smaller)));
    QVERIFY(ssh.uploadFile(QStringLiteral("upload/smaller.bin"), QStringLiteral("/tmp/kelvaron-t/smaller.bin"), false));
    QTRY_VERIFY_WITH_TIMEOUT(lastPairIs(smaller), 2000);

    QVERIFY(ssh.downloadFile(QStringLiteral("/tmp/kelvaron-t/a/b/blob.bin"), QStringLiteral("download/blob.bin")));
    QVERIFY(readLocal(QStringLiteral("download/blob.bin")) == data);
    QTRY_VERIFY_WITH_TIMEOUT(lastPairIs(size), 2000);

    const auto pairs = progress();
    // Consecutive pairs must differ. Every total must be one of the two file sizes, and every done
    // value must lie between 0 and its total.
    for (int i = 1; i < pairs.size(); ++i)
        QVERIFY2(pairs[i] != pairs[i - 1], "a progress pair was repeated");
    for (const auto &p : pairs) {
        QVERIFY(p.second == size || p.second == smaller);
        QVERIFY(p.first >= 0 && p.first <= p.second);
    }
}

void TestSshHelper::uploadCreatesMissingDirectory()
{
    SSHHelper ssh;
    QVERIFY(connectBoard(ssh));
    QVERIFY(writeLocal(QStringLiteral("small.txt"), "small file\n"));
    // Three directory levels that do not exist yet are created by the upload.
    QVERIFY(ssh.uploadFile(QStringLiteral("small.txt"), QStringLiteral("/tmp/kelvaron-t/x/y/z/small.txt"), false));
    const auto r = BoardShell::run(QStringLiteral("board"), QStringLiteral("cat /tmp/kelvaron-t/x/y/z/small.txt"));
    QCOMPARE(r.out, QByteArray("small file\n"));

    // The zentak folder of a fresh board is where the workflows upload to.
    QVERIFY(ssh.uploadFile(QStringLiteral("small.txt"), QStringLiteral("/usr/local/bin/zentak/t/small.txt"), false));
    QCOMPARE(BoardShell::run(QStringLiteral("board"), QStringLiteral("cat /usr/local/bin/zentak/t/small.txt")).out,
             QByteArray("small file\n"));
    // This tree is outside the scratch tree that cleanup removes, so it is removed here.
    BoardShell::run(QStringLiteral("board"), QStringLiteral("rm -rf /usr/local/bin/zentak/t"));
}

void TestSshHelper::writeContentModes()
{
    SSHHelper ssh;
    QVERIFY(connectBoard(ssh));
    const QString content = QString::fromUtf8("#!/bin/bash\necho 中文 \"$1\"\n");
    QVERIFY(ssh.writeContentToRemoteFile(content, QStringLiteral("/tmp/kelvaron-t/w/plain.sh"), false));
    QVERIFY(ssh.writeContentToRemoteFile(content, QStringLiteral("/tmp/kelvaron-t/w/exec.sh"), true));
    QString out;
    QCOMPARE(ssh.executeCommand(QStringLiteral("cat /tmp/kelvaron-t/w/plain.sh"), out, 5000), 0);
    QCOMPARE(out, content);
    // 644 for the plain file and 755 for the one written with the executable flag.
    QCOMPARE(ssh.executeCommand(QStringLiteral("stat -c %a /tmp/kelvaron-t/w/plain.sh /tmp/kelvaron-t/w/exec.sh"),
                                out, 5000),
             0);
    QCOMPARE(out, QStringLiteral("644\n755\n"));
    // Runs the script through its #! line with one argument.
    QCOMPARE(ssh.executeCommand(QStringLiteral("/tmp/kelvaron-t/w/exec.sh arg"), out, 5000), 0);
    QCOMPARE(out, QString::fromUtf8("中文 arg\n"));

    // Writing again replaces the content.
    QVERIFY(ssh.writeContentToRemoteFile(QStringLiteral("short\n"), QStringLiteral("/tmp/kelvaron-t/w/plain.sh"),
                                         false));
    QCOMPARE(ssh.executeCommand(QStringLiteral("cat /tmp/kelvaron-t/w/plain.sh"), out, 5000), 0);
    QCOMPARE(out, QStringLiteral("short\n"));
}

void TestSshHelper::transferFailures()
{
    SSHHelper ssh;
    QVERIFY(connectBoard(ssh));
    QVERIFY(!ssh.uploadFile(QStringLiteral("no-such-local-file"), QStringLiteral("/tmp/kelvaron-t/f"), false));

    QVERIFY(!ssh.downloadFile(QStringLiteral("/tmp/kelvaron-t/no-such-remote"), QStringLiteral("got/file")));
    // A failed download creates no local file.
    QVERIFY(!QFileInfo::exists(QStringLiteral("got/file")));

    // A download that fails leaves an older local file as it was.
    QVERIFY(writeLocal(QStringLiteral("got/old"), "old content"));
    QVERIFY(!ssh.downloadFile(QStringLiteral("/tmp/kelvaron-t/no-such-remote"), QStringLiteral("got/old")));
    QCOMPARE(readLocal(QStringLiteral("got/old")), QByteArray("old content"));

    QVERIFY(ssh.writeContentToRemoteFile(QStringLiteral("x"), QStringLiteral("/tmp/kelvaron-t/file"), false));
    // A path below a regular file cannot become a directory, so both calls fail and the session
    // stays connected.
    QVERIFY(!ssh.ensureRemoteDirectory(QStringLiteral("/tmp/kelvaron-t/file/sub")));
    QVERIFY(!ssh.writeContentToRemoteFile(QStringLiteral("x"), QStringLiteral("/tmp/kelvaron-t/file/sub/f"), false));
    QVERIFY(ssh.isConnected());
}

void TestSshHelper::hostKeyChangeRefusedBeforePassword()
{
    // With no known_hosts file, the next connect is a first contact and records the board's key.
    QFile::remove(QStringLiteral("config/kelvaron/known_hosts"));
    {
        SSHHelper first;
        QVERIFY(connectBoard(first)); // first contact records the key
    }
    QFile known(QStringLiteral("config/kelvaron/known_hosts"));
    QVERIFY(known.open(QIODevice::ReadOnly));
    const QByteArray recorded = known.readAll();
    known.close();
    // The recorded line starts with the board's address followed by a blank.
    QVERIFY(recorded.startsWith(BoardShell::boardIp().toUtf8() + ' '));

    QVERIFY(restartSshd(QStringLiteral("--new-host-key")));
    const int attemptsBefore = passwordAttempts();
    // Collects log lines for as long as this object lives.
    Common::LogCapture log;
    SSHHelper ssh;
    QVERIFY(!connectBoard(ssh));
    QVERIFY(!ssh.isConnected());
    // One error line names the host, both fingerprints and the file to edit.
    bool named = false;
    for (const auto &line : log.lines()) {
        const std::string &t = line.text;
        // find and rfind differ only when "SHA256:" occurs at least twice, meaning both
        // fingerprints are named. If it is absent, both return npos and the check is false.
        named |= line.level == 3 && t.find("has changed") != std::string::npos &&
                 t.find(BoardShell::boardIp().toStdString()) != std::string::npos &&
                 t.find("SHA256:") != t.rfind("SHA256:") &&
                 t.find("config/kelvaron/known_hosts") != std::string::npos;
    }
    QVERIFY2(named, "the refusal must name the host, both fingerprints and the file");
    // sshd saw no password at all.
    QCOMPARE(passwordAttempts(), attemptsBefore);
    known.open(QIODevice::ReadOnly);
    QCOMPARE(known.readAll(), recorded); // the file is not silently rewritten
    known.close();

    // Back to the usual key: trusted again.
    QVERIFY(restartSshd(QStringLiteral("--fixture-host-key")));
    // The same helper that was refused connects once the key matches again.
    QVERIFY(connectBoard(ssh));
}

void TestSshHelper::disconnectTwice()
{
    SSHHelper ssh;
    SignalCollector events(&ssh);
    ssh.disconnectFromHost(); // never connected: nothing
    QVERIFY(connectBoard(ssh));
    QVERIFY(ssh.startCommand(QStringLiteral("sleep 2828"), 0));
    // Disconnects while an asynchronous command still runs.
    ssh.disconnectFromHost();
    QVERIFY(!ssh.isConnected());
    ssh.disconnectFromHost();
    QVERIFY(!ssh.isConnected());
    QString out = QStringLiteral("kept");
    // A command refused with NotRun leaves the output string as it was.
    QCOMPARE(ssh.executeCommand(QStringLiteral("true"), out, 1000), SSHHelper::NotRun);
    QCOMPARE(out, QStringLiteral("kept"));
    QVERIFY(!ssh.startCommand(QStringLiteral("true"), 0));
    QVERIFY(!ssh.uploadFile(QStringLiteral("x"), QStringLiteral("/tmp/x"), false));
    QVERIFY(!ssh.isCommandRunning());
    // The pending end is cleared silently, and the remote command is gone.
    QCOMPARE(events.count(SignalCollector::Finished), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!boardHasProcess(QStringLiteral("sleep 2828")), 3000);

    // The same object connects again.
    QVERIFY(connectBoard(ssh));
    QVERIFY(ssh.isConnected());
}

void TestSshHelper::droppedBoard()
{
    SSHHelper ssh;
    SignalCollector events(&ssh);
    QVERIFY(connectBoard(ssh));
    QVERIFY(ssh.startCommand(QStringLiteral("sleep 2929"), 0));

    // Killing sshd drops the session from the board's side. The helper must notice within 5 s and
    // emit Finished once for the running command, unlike the deliberate disconnect in
    // disconnectTwice, which emits none.
    BoardShell::run(QStringLiteral("board"), QStringLiteral("pkill sshd"));
    QTRY_VERIFY_WITH_TIMEOUT(!ssh.isConnected(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(events.count(SignalCollector::Finished), 1, 5000);
    QString out;
    QCOMPARE(ssh.executeCommand(QStringLiteral("true"), out, 1000), SSHHelper::NotRun);

    QElapsedTimer clock;
    clock.start();
    ssh.disconnectFromHost();
    // Disconnecting after the drop returns within 1 s.
    QVERIFY(clock.elapsed() < 1000);

    // With the board back, a dropped helper connects again.
    QVERIFY(restartSshd());
    QVERIFY(connectBoard(ssh));
    QCOMPARE(ssh.executeCommand(QStringLiteral("echo back"), out, 5000), 0);
}

QTEST_GUILESS_MAIN(TestSshHelper)
#include "tst_sshhelper.moc"
