// The SSH client functions themselves against the sandboxed test board: result
// codes, buffer limits, the stream markers, and the contract that one thread
// may poll the asynchronous calls while another runs a long blocking one.

#include "boardshell.h"
#include "sshargs.h"
#include "sshclient.h"

#include <QtTest>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Builds a connect string from the board's settings with every value quoted and the timeout fixed
// at 3000 ms. Password, port and host can each be swapped to provoke one failure.
std::string args(const QString &password = BoardShell::boardPassword(), int port = BoardShell::boardPort(),
                 const QString &host = BoardShell::boardIp())
{
    return "--host " + SshArgs::quote(host.toStdString()) + " --port " + std::to_string(port) + " --user " +
           SshArgs::quote(BoardShell::boardUser().toStdString()) + " --pass " +
           SshArgs::quote(password.toStdString()) + " --timeout 3000";
}

// Everything an asynchronous command printed, markers included.
std::string readUntilEnd(int handle, int timeoutMs = 10000)
{
    // Each round first drains everything ready, using a wait of 0 so it never blocks. It leaves as
    // soon as the command is no longer running, and otherwise sleeps 20 ms. The timeout bounds the
    // whole loop, and whatever has arrived is returned even if the command still runs.
    std::string all;
    char buffer[4096];
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        int count = 0;
        // The inner loop stops on a non-zero result or on a read that returned no bytes.
        while (SSHClientReadOutputAsync(handle, buffer, sizeof buffer, &count, 0) == 0 && count > 0)
            all.append(buffer, static_cast<std::size_t>(count));
        if (!SSHClientIsCommandRunningAsync(handle))
            break;
        QThread::msleep(20);
    }
    return all;
}

// What an asynchronous command printed until needle shows up in it.
std::string readUntil(int handle, const std::string &needle, int timeoutMs = 10000)
{
    // Stops as soon as needle is in the collected text or the time is up. Between rounds it calls
    // SSHClientWaitAsync with 100 instead of sleeping.
    std::string all;
    char buffer[4096];
    QElapsedTimer clock;
    clock.start();
    while (all.find(needle) == std::string::npos && clock.elapsed() < timeoutMs) {
        int count = 0;
        while (SSHClientReadOutputAsync(handle, buffer, sizeof buffer, &count, 0) == 0 && count > 0)
            all.append(buffer, static_cast<std::size_t>(count));
        if (all.find(needle) == std::string::npos)
            SSHClientWaitAsync(handle, 100);
    }
    return all;
}

} // namespace

class TestSshClient : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void badHandlesAndArguments();
    void connectCodes_data();
    void connectCodes();
    void handlesAreNeverReused();
    void hostKeyChangeGivesItsOwnCode();
    void outputNeverOverflows_data();
    void outputNeverOverflows();
    void markersTagEachStream();
    void stopReturnsOnceEnded();
    void pollingWhileALongWriteRuns();
    void closedHandleIsGone();

private:
    // The session opened by init for each test function, or 0 when there is none. Tests that close
    // it themselves reset it to 0 so cleanup does not close it a second time.
    int handle_ = 0;
};

void TestSshClient::init()
{
    // init runs before every test function, so without the board each one is skipped instead of
    // failing.
    if (!BoardShell::available())
        QSKIP(BoardShell::unavailableReason());
    handle_ = SSHClientConnect(args().c_str());
    // A positive value is a handle; anything else is a failure code, shown as a number.
    QVERIFY2(handle_ > 0, qPrintable(QString::number(handle_)));
}

void TestSshClient::cleanup()
{
    if (handle_ > 0)
        SSHClientClose(handle_);
    handle_ = 0;
    // After a failed test, the board's sshd is restarted with the fixture host key. A test that
    // stopped half-way with a new key in place then cannot spoil the next one.
    if (BoardShell::available() && QTest::currentTestFailed())
        BoardShell::run(QStringLiteral("board"), QStringLiteral("\"$BOARD_RUN/sshd-restart\" --fixture-host-key"));
}

void TestSshClient::badHandlesAndArguments()
{
    char out[16];
    int code = 0;
    // 987654 is a handle init never handed out. IsConnected answers 0 for it, while the other
    // calls report SSHCLIENT_ERR_HANDLE.
    QCOMPARE(SSHClientIsConnected(987654), 0);
    QCOMPARE(SSHClientClose(987654), int(SSHCLIENT_ERR_HANDLE));
    QCOMPARE(SSHClientExecuteCommandSync(987654, "true", out, sizeof out, &code, 1000), int(SSHCLIENT_ERR_HANDLE));
    QCOMPARE(SSHClientStartCommandAsync(987654, "true", 0), int(SSHCLIENT_ERR_HANDLE));
    QCOMPARE(SSHClientUploadFileSync(987654, "a", "/tmp/a", 0), int(SSHCLIENT_ERR_HANDLE));

    // Argument checks on a valid handle: a null command, a null buffer, a zero size, a last
    // argument of 1 to StartCommandAsync, a zero read size, a null connect string, and "--host"
    // with no value.
    QCOMPARE(SSHClientExecuteCommandSync(handle_, nullptr, out, sizeof out, &code, 1000), int(SSHCLIENT_ERR_ARGUMENT));
    QCOMPARE(SSHClientExecuteCommandSync(handle_, "true", nullptr, 16, &code, 1000), int(SSHCLIENT_ERR_ARGUMENT));
    QCOMPARE(SSHClientExecuteCommandSync(handle_, "true", out, 0, &code, 1000), int(SSHCLIENT_ERR_ARGUMENT));
    QCOMPARE(SSHClientStartCommandAsync(handle_, "true", 1), int(SSHCLIENT_ERR_ARGUMENT));
    int count = -1;
    QCOMPARE(SSHClientReadOutputAsync(handle_, out, 0, &count, 0), int(SSHCLIENT_ERR_ARGUMENT));
    QCOMPARE(SSHClientConnect(nullptr), int(SSHCLIENT_ERR_ARGUMENT));
    QCOMPARE(SSHClientConnect("--host"), int(SSHCLIENT_ERR_ARGUMENT));
    // None of the refused calls ended the session.
    QVERIFY(SSHClientIsConnected(handle_) != 0);
}

void TestSshClient::connectCodes_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("code");
    QTest::newRow("wrong password") << "nope" << BoardShell::boardPort() << BoardShell::boardIp()
                                    << int(SSHCLIENT_ERR_AUTH);
    // Port 2 on the loopback address is expected to refuse the connection, giving ERR_CONNECT.
    // Port 0 is expected to be refused as an argument, matching the parser's rule against port
    // zero.
    QTest::newRow("closed port") << BoardShell::boardPassword() << 2 << "127.0.0.1" << int(SSHCLIENT_ERR_CONNECT);
    QTest::newRow("bad port") << BoardShell::boardPassword() << 0 << BoardShell::boardIp()
                              << int(SSHCLIENT_ERR_ARGUMENT);
}

void TestSshClient::connectCodes()
{
    QFETCH(QString, password);
    QFETCH(int, port);
    QFETCH(QString, host);
    QFETCH(int, code);
    QCOMPARE(SSHClientConnect(args(password, port, host).c_str()), code);
}

void TestSshClient::handlesAreNeverReused()
{
    // A new handle is larger than the one already open, and after it is closed the next is larger
    // still, so closed numbers are not given out again.
    const int second = SSHClientConnect(args().c_str());
    QVERIFY(second > handle_);
    QCOMPARE(SSHClientClose(second), 0);
    const int third = SSHClientConnect(args().c_str());
    QVERIFY(third > second);
    QCOMPARE(SSHClientClose(third), 0);
    // Closing one session leaves the others alone.
    char out[64];
    int code = -1;
    // The output buffer receives the command's text with a terminator, so it compares as a C
    // string.
    QCOMPARE(SSHClientExecuteCommandSync(handle_, "echo alive", out, sizeof out, &code, 5000), 0);
    QCOMPARE(QByteArray(out), QByteArray("alive\n"));
}

void TestSshClient::hostKeyChangeGivesItsOwnCode()
{
    QVERIFY(BoardShell::run(QStringLiteral("board"), QStringLiteral("\"$BOARD_RUN/sshd-restart\" --new-host-key"))
                .exitCode == 0);
    // The key the board now shows differs from the recorded one, so connect fails with its own
    // code instead of ERR_AUTH or ERR_CONNECT.
    QCOMPARE(SSHClientConnect(args().c_str()), int(SSHCLIENT_ERR_HOSTKEY));
    // Refused before the password: a wrong one gives the same answer.
    QCOMPARE(SSHClientConnect(args(QStringLiteral("wrong")).c_str()), int(SSHCLIENT_ERR_HOSTKEY));
    // Restoring the fixture key makes the recorded key match again, and a plain connect succeeds.
    QVERIFY(BoardShell::run(QStringLiteral("board"), QStringLiteral("\"$BOARD_RUN/sshd-restart\" --fixture-host-key"))
                .exitCode == 0);
    const int again = SSHClientConnect(args().c_str());
    QVERIFY(again > 0);
    SSHClientClose(again);
}

void TestSshClient::outputNeverOverflows_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("command");
    QTest::newRow("1 byte buffer") << 1 << "echo abc";
    QTest::newRow("exact fit") << 4 << "printf abc";
    QTest::newRow("one short") << 4 << "printf abcd";
    QTest::newRow("16 KB, 100 KB of output") << 16384 << "head -c 100000 /dev/zero | tr '\\0' y";
    QTest::newRow("cut before a character") << 5 << QString::fromUtf8("printf 'ab中'");
}

void TestSshClient::outputNeverOverflows()
{
    QFETCH(int, size);
    QFETCH(QString, command);
    // The buffer is size bytes of '?' followed by 64 bytes of '#'. Any write past size changes the
    // guard and fails the check below.
    const std::string guard(64, '#');
    std::string buffer(static_cast<std::size_t>(size), '?');
    buffer += guard;
    int code = -1;
    QCOMPARE(SSHClientExecuteCommandSync(handle_, command.toUtf8().constData(), &buffer[0], size, &code, 10000), 0);
    QCOMPARE(code, 0);
    QVERIFY2(buffer.compare(static_cast<std::size_t>(size), guard.size(), guard) == 0, "wrote past the buffer");
    // strlen stops at the terminator the call wrote, so at most size - 1 bytes of text fit.
    const std::size_t length = std::strlen(buffer.c_str());
    QVERIFY(length <= static_cast<std::size_t>(size - 1));
    const QString text = QString::fromUtf8(buffer.c_str());
    // No replacement character means the cut fell on a UTF-8 character boundary. Example: 'ab中' is
    // 2 + 3 = 5 bytes. A 5-byte buffer leaves room for 4, which would split 中, so only "ab" is
    // kept. A 1-byte buffer holds just the terminator.
    QVERIFY(!text.contains(QChar::ReplacementCharacter));
    if (size == 4)
        QCOMPARE(text, QStringLiteral("abc"));
    if (size == 5)
        QCOMPARE(text, QStringLiteral("ab"));
    if (size == 16384)
        QCOMPARE(length, std::size_t(16383));
}

void TestSshClient::markersTagEachStream()
{
    // Asynchronous output comes back line by line, tagged "[out] " or "[err] ". The pauses
    // separate the writes in time, so the order of the three lines is fixed. The exit code 5 is
    // then read with GetCommandResultAsync.
    QCOMPARE(SSHClientStartCommandAsync(handle_, "echo a; sleep 0.1; echo b >&2; sleep 0.1; echo c; exit 5", 0), 0);
    const std::string all = readUntilEnd(handle_);
    QCOMPARE(QString::fromStdString(all), QStringLiteral("[out] a\n[err] b\n[out] c\n"));
    QCOMPARE(SSHClientGetCommandResultAsync(handle_), 5);
    QCOMPARE(SSHClientStartCommandAsync(handle_, "sleep 0.3", 0), 0);
    // While one command runs, starting another gives ERR_BUSY. Once it ends, the result is that of
    // the first command.
    QCOMPARE(SSHClientStartCommandAsync(handle_, "true", 0), int(SSHCLIENT_ERR_BUSY));
    readUntilEnd(handle_);
    QCOMPARE(SSHClientGetCommandResultAsync(handle_), 0);
}

void TestSshClient::stopReturnsOnceEnded()
{
    // "ready" once TERM is ignored: on a busy machine the shell may take
    // longer to get there than any fixed pause.
    QCOMPARE(SSHClientStartCommandAsync(handle_, "trap '' TERM; echo ready; sleep 4646; sleep 4646", 0), 0);
    QVERIFY(readUntil(handle_, "ready").find("ready") != std::string::npos);
    QVERIFY(SSHClientIsCommandRunningAsync(handle_) != 0);
    QElapsedTimer clock;
    clock.start();
    // The call itself is timed: it blocks until the command has ended.
    QCOMPARE(SSHClientStopCommandAsync(handle_), 0);
    // A command that ignores TERM is ended by the KILL a second later; the
    // call returns only then.
    QVERIFY2(clock.elapsed() >= 900 && clock.elapsed() < 2500, qPrintable(QString::number(clock.elapsed())));
    readUntilEnd(handle_, 1000);
    QCOMPARE(SSHClientIsCommandRunningAsync(handle_), 0);
    QCOMPARE(SSHClientGetCommandResultAsync(handle_), 128 + 15); // the shell that ran it died of TERM
    // pgrep exits with 1 when nothing matched, so both sleeps ended together with their shell.
    QCOMPARE(BoardShell::run(QStringLiteral("board"), QStringLiteral("pgrep -f -x 'sleep 4646'")).exitCode, 1);
    QCOMPARE(SSHClientStopCommandAsync(handle_), 0); // nothing running: harmless
}

void TestSshClient::pollingWhileALongWriteRuns()
{
    QCOMPARE(SSHClientStartCommandAsync(handle_, "for i in $(seq 1 200); do echo tick$i; sleep 0.01; done", 0), 0);

    // The poller does what SSHHelper's reader does, and notes when data came.
    std::atomic<bool> stop{false};
    std::vector<qint64> dataAt; // when a poll cycle got output
    std::vector<std::pair<int, int>> progress;
    QElapsedTimer clock;
    clock.start();
    std::thread poller([&] {
        char buffer[4096];
        while (!stop) {
            int count = 0;
            bool got = false;
            while (SSHClientReadOutputAsync(handle_, buffer, sizeof buffer, &count, 0) == 0 && count > 0)
                got = true;
            if (got)
                dataAt.push_back(clock.elapsed());
            int done = 0, total = 0;
            // A result of 1 is taken to mean a transfer has a (done, total) pair to report.
            if (SSHClientGetFileProgressAsync(handle_, &done, &total) == 1)
                progress.emplace_back(done, total);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });

    // The link towards the board is shaped to 40 Mbit/s (in the sandbox's own
    // namespace), so the write takes about a second however fast the host is.
    const auto shaped = BoardShell::run(
        QStringLiteral("pc"), QStringLiteral("tc qdisc replace dev eth0 root tbf rate 40mbit burst 64kbit latency 400ms"));
    if (shaped.exitCode != 0)
        QSKIP(qPrintable(QStringLiteral("cannot shape the sandbox link with tc: ") + QString::fromUtf8(shaped.err)));
    // 4 MiB is 4194304 bytes. At 40 Mbit/s, or 5000000 bytes per second, that takes about 0.84 s.
    const int size = 4 * 1024 * 1024;
    const std::string content(static_cast<std::size_t>(size), 'x');
    const qint64 writeStart = clock.elapsed();
    const int rc = SSHClientWriteContentToRemoteFileSync(handle_, content.c_str(), "/tmp/kelvaron-big", 0);
    const qint64 writeEnd = clock.elapsed();
    // The extra 300 ms lets the poller pick up the final progress pair before it is stopped.
    QTest::qWait(300);
    stop = true;
    poller.join();
    // The shaping is removed before any check can end the test early, so later tests get the full
    // link.
    BoardShell::run(QStringLiteral("pc"), QStringLiteral("tc qdisc del dev eth0 root"));

    QCOMPARE(rc, 0);
    QVERIFY2(writeEnd - writeStart > 300, "the write was too quick to tell anything");
    // This counts only the poll cycles that got output strictly inside the write. The command
    // prints about every 10 ms and the poller wakes every 20 ms, so a 0.84 s write allows around
    // 40 such cycles, and 10 are required.
    const auto during = std::count_if(dataAt.begin(), dataAt.end(),
                                      [&](qint64 t) { return t > writeStart && t < writeEnd; });
    QVERIFY2(during >= 10, qPrintable(QStringLiteral("%1 polls got output while the write ran from %2 to %3 ms")
                                          .arg(during).arg(writeStart).arg(writeEnd)));
    QVERIFY(!progress.empty());
    // The last pair must be (4194304, 4194304). sawPartial requires at least one pair taken
    // mid-write, so updates came during the transfer and not only at its end.
    QCOMPARE(progress.back(), std::make_pair(size, size));
    bool sawPartial = false;
    for (const auto &p : progress)
        sawPartial |= p.first > 0 && p.first < p.second;
    QVERIFY2(sawPartial, "progress was only seen at the end");
    BoardShell::run(QStringLiteral("board"), QStringLiteral("rm -f /tmp/kelvaron-big"));
}

void TestSshClient::closedHandleIsGone()
{
    // The handle is closed here and reset to 0 at the end, so cleanup does not close it again.
    QCOMPARE(SSHClientClose(handle_), 0);
    QCOMPARE(SSHClientIsConnected(handle_), 0);
    char out[8];
    int code = 0;
    QCOMPARE(SSHClientExecuteCommandSync(handle_, "true", out, sizeof out, &code, 1000), int(SSHCLIENT_ERR_HANDLE));
    QCOMPARE(SSHClientClose(handle_), int(SSHCLIENT_ERR_HANDLE));
    handle_ = 0;
}

QTEST_GUILESS_MAIN(TestSshClient)
#include "tst_sshclient.moc"
