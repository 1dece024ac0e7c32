// SSHHelper on the sandboxed test board, over time: output that arrives when
// the remote program prints it, and sessions that die under it (sshd killed,
// frozen or gone for good, a board that comes back with another key).

#include "boardshell.h"
#include "signalcollector.h"
#include "sshclient.h"
#include "sshhelper.h"

#include <QtTest>

namespace {

constexpr int ConnectTimeoutMs = 5000;
const QString Netns = QStringLiteral("kt-live");

bool boardHasProcess(const QString &pattern)
{
    return BoardShell::run(QStringLiteral("board"), QStringLiteral("pgrep -f '%1'").arg(pattern)).exitCode == 0;
}

// When each line matching pattern (a regular expression) was emitted on
// the given stream, in ms.
QVector<qint64> arrivals(const SignalCollector &events, SignalCollector::Kind kind, const QString &pattern)
{
    const QRegularExpression line(pattern, QRegularExpression::MultilineOption);
    QVector<qint64> at;
    for (const auto &e : events.events()) {
        if (e.kind != kind)
            continue;
        auto it = line.globalMatch(e.text);
        while (it.hasNext()) {
            it.next();
            at.append(e.atMs);
        }
    }
    return at;
}

int indexOf(const QVector<SignalCollector::Event> &all, SignalCollector::Kind kind)
{
    for (int i = 0; i < all.size(); ++i)
        if (all[i].kind == kind)
            return i;
    return -1;
}

} // namespace

class TestSshHelperLive : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void linesArriveWhenPrinted_data();
    void linesArriveWhenPrinted();
    void stopLeavesNothingBehind();

    void idleSessionStaysUp();
    void reconnectsAfterSessionKilled();
    void keepaliveNoticesAFrozenBoard();
    void connectionLostWhenSshdGone();
    void otherHostKeyIsNotReconnected();
    void unreachableBoardIsNoticedAndLetGo();

private:
    bool connectBoard(SSHHelper &ssh);
    // The board's sshd processes that serve this helper's session.
    QString sessionPids(SSHHelper &ssh);
    bool restartSshd(const QString &option = QString());
};

bool TestSshHelperLive::connectBoard(SSHHelper &ssh)
{
    return ssh.connectToHost(BoardShell::boardIp(), BoardShell::boardPort(), BoardShell::boardUser(),
                             BoardShell::boardPassword(), QString(), ConnectTimeoutMs);
}

QString TestSshHelperLive::sessionPids(SSHHelper &ssh)
{
    QString connection;
    if (ssh.executeCommand(QStringLiteral("echo $SSH_CONNECTION"), connection, 5000) != 0)
        return QString();
    const QStringList fields = connection.split(QLatin1Char(' '));
    if (fields.size() < 2)
        return QString();
    const auto r = BoardShell::run(
        QStringLiteral("board"),
        QStringLiteral("ss -Htnp state established '( dport = :%1 )' | grep -o 'pid=[0-9]*' | cut -d= -f2 | "
                       "sort -u | tr '\\n' ' '")
            .arg(fields[1].toInt()));
    return QString::fromUtf8(r.out).trimmed();
}

bool TestSshHelperLive::restartSshd(const QString &option)
{
    return BoardShell::run(QStringLiteral("board"), QStringLiteral("\"$BOARD_RUN/sshd-restart\" %1").arg(option))
               .exitCode == 0;
}

void TestSshHelperLive::initTestCase()
{
    if (!BoardShell::available())
        return;
    // Added from the board's own mount namespace, as a setup script's dutN.
    BoardShell::run(QStringLiteral("board"), QStringLiteral("ip netns add %1 && ip -n %1 link set lo up").arg(Netns));
}

void TestSshHelperLive::cleanupTestCase()
{
    if (BoardShell::available())
        BoardShell::run(QStringLiteral("board"), QStringLiteral("ip netns del %1").arg(Netns));
}

void TestSshHelperLive::init()
{
    if (!BoardShell::available())
        QSKIP(BoardShell::unavailableReason());
}

void TestSshHelperLive::cleanup()
{
    if (!BoardShell::available())
        return;
    // Sessions a test froze or left behind go; sshd listens again with the
    // usual keys whatever the test did to it.
    BoardShell::run(QStringLiteral("board"), QStringLiteral("pkill -CONT -f 'sshd: ' ; true"));
    const bool up =
        BoardShell::run(QStringLiteral("board"), QStringLiteral("exec 3<>/dev/tcp/127.0.0.1/22")).exitCode == 0;
    if (!up || QTest::currentTestFailed())
        restartSshd(QStringLiteral("--fixture-host-key"));
}

void TestSshHelperLive::linesArriveWhenPrinted_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("stream");
    QTest::addColumn<QString>("pattern");

    const int out = SignalCollector::Output;
    const QString reply = QStringLiteral("^64 bytes from .*icmp_seq=");
    // ping's replies come a second apart (Debian's ping flushes each one
    // itself; the programs behind it in a pipeline do not).
    QTest::newRow("ping") << "ping -c 3 127.0.0.1" << out << reply;
    QTest::newRow("ping in a namespace") << QStringLiteral("ip netns exec %1 ping -c 3 127.0.0.1").arg(Netns) << out
                                         << reply;
    QTest::newRow("while read pipeline")
        << QStringLiteral("ip netns exec %1 ping -c 3 127.0.0.1 | while read l; do echo \"got $l\"; done").arg(Netns)
        << out << "^got 64 bytes";
    // grep and sed keep their output until exit when it is a pipe.
    QTest::newRow("grep pipeline") << "ping -c 3 127.0.0.1 | grep --color=never icmp_seq" << out << reply;
    QTest::newRow("sed in a namespace")
        << QStringLiteral("ip netns exec %1 sh -c 'ping -c 3 127.0.0.1 | sed -n s/^.*icmp_seq=/seq=/p'").arg(Netns)
        << out << "^seq=";
    QTest::newRow("stdio to stderr") << "ping -c 3 127.0.0.1 | grep icmp_seq >&2" << int(SignalCollector::Error)
                                     << reply;
    // iperf3 holds its interval lines back when not on a terminal.
    if (!QStandardPaths::findExecutable(QStringLiteral("iperf3")).isEmpty())
        QTest::newRow("iperf3 in a namespace")
            << QStringLiteral("ip netns exec %1 sh -c 'iperf3 -s -1 -D; sleep 0.5; iperf3 -c 127.0.0.1 -t 3 -i 1'")
                   .arg(Netns)
            << out << "^\\[ *\\d+\\] +\\d+\\.\\d+-\\d+\\.\\d+ +sec(?!.*(sender|receiver)).*$";
}

void TestSshHelperLive::linesArriveWhenPrinted()
{
    QFETCH(QString, command);
    QFETCH(int, stream);
    QFETCH(QString, pattern);

    SSHHelper ssh;
    SignalCollector events(&ssh);
    QVERIFY(connectBoard(ssh));
    QVERIFY(ssh.startCommand(command, 0));
    QTRY_COMPARE_WITH_TIMEOUT(events.count(SignalCollector::Finished), 1, 10000);
    QCOMPARE(events.events().last().a, 0);

    const auto kind = static_cast<SignalCollector::Kind>(stream);
    const QVector<qint64> at = arrivals(events, kind, pattern);
    QVERIFY2(at.size() == 3, qPrintable(events.text(kind)));
    for (int i = 1; i < at.size(); ++i)
        QVERIFY2(at[i] - at[i - 1] >= 500,
                 qPrintable(QStringLiteral("line %1 came %2 ms after the one before")
                                .arg(i + 1)
                                .arg(at[i] - at[i - 1])));
    // The other stream got nothing of it.
    const auto other = kind == SignalCollector::Output ? SignalCollector::Error : SignalCollector::Output;
    QVERIFY(!events.text(other).contains(QRegularExpression(pattern, QRegularExpression::MultilineOption)));
}

void TestSshHelperLive::stopLeavesNothingBehind()
{
    SSHHelper ssh;
    SignalCollector events(&ssh);
    QVERIFY(connectBoard(ssh));
    QVERIFY(ssh.startCommand(
        QStringLiteral("ip netns exec %1 ping -i 0.2 127.0.0.1 | while read l; do echo \"$l\"; done").arg(Netns), 0));
    QTRY_VERIFY_WITH_TIMEOUT(arrivals(events, SignalCollector::Output, QStringLiteral("icmp_seq=")).size() >= 2, 5000);
    QVERIFY(boardHasProcess(QStringLiteral("ping -i 0.2 127.0.0.1")));

    ssh.stopCommand();
    QTRY_COMPARE_WITH_TIMEOUT(events.count(SignalCollector::Finished), 1, 3000);
    QVERIFY(events.events().last().a != 0);
    QTRY_VERIFY_WITH_TIMEOUT(!boardHasProcess(QStringLiteral("ping -i 0.2 127.0.0.1")), 3000);
    QVERIFY(ssh.isConnected());
}

// Longer than three keepalive intervals without a byte from the command: the
// board's answers to the keepalives keep the session.
void TestSshHelperLive::idleSessionStaysUp()
{
    SSHHelper ssh;
    SignalCollector events(&ssh);
    QVERIFY(connectBoard(ssh));
    const QString pids = sessionPids(ssh);
    QVERIFY(ssh.startCommand(QStringLiteral("sleep 24; echo woke"), 0));
    QTRY_COMPARE_WITH_TIMEOUT(events.count(SignalCollector::Finished), 1, 30000);
    QCOMPARE(events.events().last().a, 0);
    QCOMPARE(events.text(SignalCollector::Output), QStringLiteral("woke\n"));
    QCOMPARE(events.count(SignalCollector::Reconnected), 0);
    QVERIFY(ssh.isConnected());
    QCOMPARE(sessionPids(ssh), pids);
}

void TestSshHelperLive::reconnectsAfterSessionKilled()
{
    SSHHelper ssh;
    SignalCollector events(&ssh);
    QVERIFY(connectBoard(ssh));
    const QString pids = sessionPids(ssh);
    QVERIFY2(!pids.isEmpty(), "the session's sshd processes were not found");
    QVERIFY(ssh.startCommand(QStringLiteral("echo started; sleep 3535"), 0));
    QTRY_VERIFY_WITH_TIMEOUT(events.text(SignalCollector::Output).contains(QStringLiteral("started")), 3000);

    QCOMPARE(BoardShell::run(QStringLiteral("board"), QStringLiteral("kill -KILL %1").arg(pids)).exitCode, 0);
    QTRY_COMPARE_WITH_TIMEOUT(events.count(SignalCollector::Finished), 1, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(events.count(SignalCollector::Reconnected), 1, 10000);
    const auto all = events.events();
    const int finished = indexOf(all, SignalCollector::Finished);
    QCOMPARE(all[finished].a, int(SSHCLIENT_ERR_DISCONNECTED));
    QVERIFY2(finished < indexOf(all, SignalCollector::Reconnected), "the end is reported before the reconnection");
    QCOMPARE(events.count(SignalCollector::ConnectionLost), 0);
    QVERIFY(ssh.isConnected());

    // The new session works for both kinds of command, on a new connection.
    QString out;
    QCOMPARE(ssh.executeCommand(QStringLiteral("echo back"), out, 5000), 0);
    QCOMPARE(out, QStringLiteral("back\n"));
    QVERIFY(sessionPids(ssh) != pids);
    QVERIFY(ssh.startCommand(QStringLiteral("echo again"), 0));
    QTRY_COMPARE_WITH_TIMEOUT(events.count(SignalCollector::Finished), 2, 5000);
    QCOMPARE(events.events().last().a, 0);
    // The command of the dead session ended with it.
    QTRY_VERIFY_WITH_TIMEOUT(!boardHasProcess(QStringLiteral("sleep 3535")), 3000);
}

void TestSshHelperLive::keepaliveNoticesAFrozenBoard()
{
    SSHHelper ssh;
    SignalCollector events(&ssh);
    QVERIFY(connectBoard(ssh));
    const QString pids = sessionPids(ssh);
    QVERIFY(!pids.isEmpty());
    QVERIFY(ssh.startCommand(QStringLiteral("sleep 3636"), 0));

    // The connection stays open (the kernel still acknowledges), but the
    // board's sshd answers nothing any more: only keepalives can tell.
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(BoardShell::run(QStringLiteral("board"), QStringLiteral("kill -STOP %1").arg(pids)).exitCode, 0);
    QTRY_COMPARE_WITH_TIMEOUT(events.count(SignalCollector::Finished), 1, 30000);
    QVERIFY2(clock.elapsed() <= 22000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(events.events().last().a, int(SSHCLIENT_ERR_DISCONNECTED));
    QTRY_COMPARE_WITH_TIMEOUT(events.count(SignalCollector::Reconnected), 1, 10000);
    QVERIFY(ssh.isConnected());
    QString out;
    QCOMPARE(ssh.executeCommand(QStringLiteral("echo thawed"), out, 5000), 0);
    BoardShell::run(QStringLiteral("board"), QStringLiteral("kill -KILL %1").arg(pids));
}

void TestSshHelperLive::connectionLostWhenSshdGone()
{
    SSHHelper ssh;
    SignalCollector events(&ssh);
    QVERIFY(connectBoard(ssh));
    QVERIFY(ssh.startCommand(QStringLiteral("sleep 3737"), 0));

    // Every sshd, the listener too, and none comes back.
    QElapsedTimer clock;
    clock.start();
    BoardShell::run(QStringLiteral("board"), QStringLiteral("pkill -KILL sshd"));
    QTRY_COMPARE_WITH_TIMEOUT(events.count(SignalCollector::Finished), 1, 5000);
    QCOMPARE(events.events().last().a, int(SSHCLIENT_ERR_DISCONNECTED));

    // While the library tries, this thread is never held up: a 10 ms timer
    // keeps ticking, and the calls a console makes answer at once.
    qint64 longestGap = 0;
    QElapsedTimer tick;
    tick.start();
    QTimer timer;
    connect(&timer, &QTimer::timeout, this, [&] {
        longestGap = std::max(longestGap, tick.restart());
        QElapsedTimer call;
        call.start();
        QString out;
        const bool connected = ssh.isConnected();
        const bool started = ssh.startCommand(QStringLiteral("true"), 0);
        const int rc = ssh.executeCommand(QStringLiteral("true"), out, 1000);
        longestGap = std::max(longestGap, call.elapsed());
        if (connected || started || rc != SSHHelper::NotRun)
            longestGap = 1000000; // a dead session must not look usable
    });
    timer.start(10);
    QTRY_COMPARE_WITH_TIMEOUT(events.count(SignalCollector::ConnectionLost), 1, 45000);
    timer.stop();
    const qint64 lostAfter = clock.elapsed();
    QVERIFY2(lostAfter >= 29000 && lostAfter <= 36000, qPrintable(QString::number(lostAfter)));
    QVERIFY2(longestGap < 300, qPrintable(QStringLiteral("the GUI thread waited %1 ms").arg(longestGap)));
    QVERIFY(events.events().last().kind == SignalCollector::ConnectionLost);
    QVERIFY(!events.events().last().text.isEmpty());
    QCOMPARE(events.count(SignalCollector::Reconnected), 0);
    QVERIFY(!ssh.isConnected());

    // The owner closes it and connects again once the board is back.
    clock.restart();
    ssh.disconnectFromHost();
    QVERIFY(clock.elapsed() < 1000);
    QVERIFY(restartSshd());
    QVERIFY(connectBoard(ssh));
    QString out;
    QCOMPARE(ssh.executeCommand(QStringLiteral("echo back"), out, 5000), 0);
    QCOMPARE(events.count(SignalCollector::ConnectionLost), 1);
}

void TestSshHelperLive::otherHostKeyIsNotReconnected()
{
    SSHHelper ssh;
    SignalCollector events(&ssh);
    QVERIFY(connectBoard(ssh));
    const QString pids = sessionPids(ssh);
    QVERIFY(!pids.isEmpty());
    QFile known(QStringLiteral("config/kelvaron/known_hosts"));
    QVERIFY(known.open(QIODevice::ReadOnly));
    const QByteArray recorded = known.readAll();
    known.close();

    // A new listener with new keys; the session itself lives on until killed.
    QVERIFY(restartSshd(QStringLiteral("--new-host-key")));
    QVERIFY(ssh.isConnected());
    BoardShell::run(QStringLiteral("board"), QStringLiteral("kill -KILL %1").arg(pids));

    QTRY_COMPARE_WITH_TIMEOUT(events.count(SignalCollector::ConnectionLost), 1, 10000);
    const auto lost = events.events().last();
    QVERIFY2(lost.text.contains(QStringLiteral("host key")), qPrintable(lost.text));
    QCOMPARE(events.count(SignalCollector::Reconnected), 0);
    QVERIFY(!ssh.isConnected());
    QVERIFY(known.open(QIODevice::ReadOnly));
    QCOMPARE(known.readAll(), recorded);
    known.close();

    ssh.disconnectFromHost();
    QVERIFY(restartSshd(QStringLiteral("--fixture-host-key")));
}

// A link that swallows every packet (a pulled cable): nothing fails, only
// the silence tells; the reconnection attempts then hang in the network, and
// the owner can still let go of the helper at once.
void TestSshHelperLive::unreachableBoardIsNoticedAndLetGo()
{
    SSHHelper ssh;
    SignalCollector events(&ssh);
    QVERIFY(connectBoard(ssh));
    const QString pids = sessionPids(ssh);
    QVERIFY(!pids.isEmpty());
    QVERIFY(ssh.startCommand(QStringLiteral("sleep 3838"), 0));

    QElapsedTimer clock;
    clock.start();
    // A bucket smaller than any packet: tbf drops them all, and TCP takes
    // that for congestion, not for an error (in the sandbox's own namespace).
    const auto cut = BoardShell::run(
        QStringLiteral("pc"), QStringLiteral("tc qdisc replace dev eth0 root tbf rate 1kbit burst 10 latency 1ms"));
    if (cut.exitCode != 0)
        QSKIP(qPrintable(QStringLiteral("cannot cut the sandbox link with tc: ") + QString::fromUtf8(cut.err)));
    QTRY_COMPARE_WITH_TIMEOUT(events.count(SignalCollector::Finished), 1, 30000);
    const qint64 noticed = clock.elapsed();
    QCOMPARE(events.events().last().a, int(SSHCLIENT_ERR_DISCONNECTED));
    QVERIFY(!ssh.isConnected());

    // A reconnection attempt is under way now, waiting for an answer that
    // never comes; letting go does not wait for it.
    QTRY_VERIFY_WITH_TIMEOUT(clock.elapsed() > noticed + 1500, 3000);
    QElapsedTimer close;
    close.start();
    ssh.disconnectFromHost();
    const qint64 closeMs = close.elapsed();
    BoardShell::run(QStringLiteral("pc"), QStringLiteral("tc qdisc del dev eth0 root"));
    BoardShell::run(QStringLiteral("board"), QStringLiteral("kill -KILL %1").arg(pids));
    QVERIFY2(noticed <= 22000, qPrintable(QString::number(noticed)));
    QVERIFY2(closeMs < 1000, qPrintable(QString::number(closeMs)));
    QCOMPARE(events.count(SignalCollector::Reconnected), 0);
    QCOMPARE(events.count(SignalCollector::ConnectionLost), 0);
    QVERIFY(connectBoard(ssh));
}

QTEST_GUILESS_MAIN(TestSshHelperLive)
#include "tst_sshhelperlive.moc"
