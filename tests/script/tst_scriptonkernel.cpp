// Runs the generated network setup script on a real kernel inside the
// sandboxed test board and checks that the board ends up working: namespaces,
// interfaces, addresses, MACs, permanent neighbours, nft rules, and TCP
// traffic crossing the NAT in both directions.

#include "boardshell.h"
#include "networkscriptgenerator.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QNetworkProxy>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <utility>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

namespace {

constexpr int kScriptTimeoutMs = 180000; // the configure workflow's limit
constexpr int kTcpTimeoutMs = 5000;

// Puts the calling thread into a named network namespace for as long as it
// lives. Sockets created meanwhile stay in that namespace for good.
class NetnsScope
{
public:
    explicit NetnsScope(const QString &name)
    {
        m_saved = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        const int target = ::open(QFile::encodeName(QStringLiteral("/run/netns/") + name).constData(),
                                  O_RDONLY | O_CLOEXEC);
        m_entered = m_saved >= 0 && target >= 0 && ::setns(target, CLONE_NEWNET) == 0;
        if (target >= 0)
            ::close(target);
    }
    ~NetnsScope()
    {
        if (m_entered && ::setns(m_saved, CLONE_NEWNET) != 0)
            qFatal("cannot return to the test's own network namespace");
        if (m_saved >= 0)
            ::close(m_saved);
    }
    NetnsScope(const NetnsScope &) = delete;
    NetnsScope &operator=(const NetnsScope &) = delete;
    bool entered() const { return m_entered; }

private:
    int m_saved = -1;
    bool m_entered = false;
};

QString S(const char *text)
{
    return QString::fromLatin1(text);
}

IpEntry entry(int prefix, int vlan = 0)
{
    IpEntry e;
    e.subnetSize = static_cast<std::uint8_t>(prefix);
    e.vlanID = static_cast<std::uint16_t>(vlan);
    return e;
}

RouteEntry route(const char *pc, const char *veth, const char *eth, const char *product)
{
    return {S(pc), S(veth), S(eth), S(product)};
}

// How a product behind a DUT port is set up, as a real device would be.
struct Product {
    int dut;
    QString mac;        // empty: keep the veth's own
    QStringList addresses; // with prefix
    QString gateway;
};

// Six DUTs: routes on DUT1, 2, 3 and 5 (two on DUT2), a route that is not
// enabled on DUT4, nothing on DUT6; a custom MAC (typed with hyphens) and
// static ARP entries on DUT2, a static ARP entry on DUT5; an eth list with
// a /16 on DUT1 reaching a product outside its /24.
SwitchConfig kernelBench()
{
    SwitchConfig c;
    c.ip = BoardShell::boardIp();
    c.pc.insert(S("192.168.1.10"), entry(24));
    c.pc.insert(S("192.168.10.100"), entry(24));
    c.pc.insert(S("192.168.10.101"), entry(24));

    DutConfig &d1 = c.duts[0];
    d1.isEnableRoute = true;
    d1.veth.insert(S("192.168.10.1"), entry(24));
    d1.eth.insert(S("192.168.20.1"), entry(16));
    d1.product.insert(S("192.168.68.2"), entry(16));
    d1.route << route("192.168.10.100", "192.168.10.1", "192.168.20.1", "192.168.68.2");

    DutConfig &d2 = c.duts[1];
    d2.isEnableRoute = true;
    d2.ethMAC = S("02-00-00-00-22-01");
    d2.staticArp.insert(S("192.168.22.2"), S("02:00:00:00:22:02"));
    d2.staticArp.insert(S("192.168.22.3"), S("02-00-00-00-22-02"));
    d2.staticArp.insert(S("192.168.22.50"), S("02:00:00:00:22:50"));
    d2.veth.insert(S("192.168.10.2"), entry(24));
    d2.veth.insert(S("192.168.10.12"), entry(24));
    d2.eth.insert(S("192.168.22.1"), entry(24));
    d2.eth.insert(S("192.168.22.11"), entry(24));
    d2.product.insert(S("192.168.22.2"), entry(24));
    d2.product.insert(S("192.168.22.3"), entry(24));
    d2.route << route("192.168.10.100", "192.168.10.2", "192.168.22.1", "192.168.22.2")
             << route("192.168.10.101", "192.168.10.12", "192.168.22.11", "192.168.22.3");

    DutConfig &d3 = c.duts[2];
    d3.isEnableRoute = true;
    d3.veth.insert(S("192.168.10.3"), entry(24));
    d3.eth.insert(S("192.168.23.1"), entry(24));
    d3.product.insert(S("192.168.23.2"), entry(24));
    d3.route << route("192.168.10.101", "192.168.10.3", "192.168.23.1", "192.168.23.2");

    DutConfig &d4 = c.duts[3];
    d4.isEnableRoute = false;
    d4.veth.insert(S("192.168.10.4"), entry(24));
    d4.eth.insert(S("192.168.24.1"), entry(24));
    d4.product.insert(S("192.168.24.2"), entry(24));
    d4.route << route("192.168.10.100", "192.168.10.4", "192.168.24.1", "192.168.24.2");

    DutConfig &d5 = c.duts[4];
    d5.isEnableRoute = true;
    d5.staticArp.insert(S("192.168.25.2"), S("02:00:00:00:25:02"));
    d5.veth.insert(S("192.168.10.5"), entry(24));
    d5.eth.insert(S("192.168.25.1"), entry(24));
    d5.product.insert(S("192.168.25.2"), entry(24));
    d5.route << route("192.168.10.100", "192.168.10.5", "192.168.25.1", "192.168.25.2");
    return c;
}

QVector<Product> kernelProducts()
{
    return {
        {1, QString(), {S("192.168.68.2/16")}, S("192.168.20.1")},
        {2, S("02:00:00:00:22:02"), {S("192.168.22.2/24"), S("192.168.22.3/24")}, S("192.168.22.1")},
        {3, QString(), {S("192.168.23.2/24")}, S("192.168.23.1")},
        {4, QString(), {S("192.168.24.2/24")}, S("192.168.24.1")},
        {5, S("02:00:00:00:25:02"), {S("192.168.25.2/24")}, S("192.168.25.1")},
    };
}

QString linkAddress(const QString &mac)
{
    return QString(mac).replace(QLatin1Char('-'), QLatin1Char(':')).toLower();
}

} // namespace

class TestScriptOnKernel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void scriptBuildsAWorkingNetwork();
    void rerunKeepsTheWorkingState();
    void vlanRoute();

private:
    // Runs the command; fails the test (and returns false) on a non-zero exit.
    bool sh(const QString &netns, const QString &command, QByteArray *out = nullptr);
    QByteArray shOut(const QString &netns, const QString &command);
    bool runScript(const SwitchConfig &bench, QByteArray *log);
    void preparePcAndProducts(const SwitchConfig &bench, const QVector<Product> &products);
    void verifyWorkingState(const SwitchConfig &bench);
    void verifyNftRules(const DutConfig &dut, int n);
    // A TCP connection from clientIp in clientNs to connectTo must arrive at
    // serverIp in serverNs from expectedPeer, and carry data both ways.
    void verifyTcp(const QString &clientNs, const QString &clientIp, const QString &connectTo,
                   const QString &serverNs, const QString &serverIp, const QString &expectedPeer);

    QTemporaryDir m_dir;
    NetworkScriptGenerator m_generator;
};

bool TestScriptOnKernel::sh(const QString &netns, const QString &command, QByteArray *out)
{
    const BoardShell::Result r = BoardShell::run(netns, command, 30000);
    if (out)
        *out = r.out;
    if (r.exitCode != 0) {
        QTest::qFail(qPrintable(QStringLiteral("[%1] %2 -> exit %3\n%4%5")
                                    .arg(netns, command)
                                    .arg(r.exitCode)
                                    .arg(QString::fromUtf8(r.out), QString::fromUtf8(r.err))),
                     __FILE__, __LINE__);
        return false;
    }
    return true;
}

QByteArray TestScriptOnKernel::shOut(const QString &netns, const QString &command)
{
    return BoardShell::run(netns, command, 30000).out;
}

void TestScriptOnKernel::initTestCase()
{
    if (!BoardShell::available())
        QSKIP(BoardShell::unavailableReason());
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    QVERIFY(m_dir.isValid());
    // The script's IRQ section writes /proc/irq: it must be the board's fake,
    // never the machine's own interrupts.
    const BoardShell::Result irq = BoardShell::run(
        S("board"), S("[ \"$(stat -f -c %T /proc/irq)\" = tmpfs ] && grep -q kelvaron-board /proc/interrupts"));
    QVERIFY2(irq.exitCode == 0, "the board's /proc/irq and /proc/interrupts are not its fakes");
}

bool TestScriptOnKernel::runScript(const SwitchConfig &bench, QByteArray *log)
{
    // Exactly what the configure workflow uploads, IRQ binding included.
    const QString script = m_generator.generateNetworkScript(bench, true);
    QFile f(m_dir.filePath(S("network_setup.sh")));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(script.toUtf8()) < 0) {
        QTest::qFail("cannot write the script", __FILE__, __LINE__);
        return false;
    }
    f.close();
    // Every IRQ line back at its start value, so that what the run binds shows.
    if (!sh(S("board"), S("\"$BOARD_RUN/irq-reset\"")))
        return false;
    const BoardShell::Result r = BoardShell::run(S("board"), S("bash '%1'").arg(f.fileName()), kScriptTimeoutMs);
    *log = r.out + r.err;
    if (r.exitCode != 0) {
        QTest::qFail(qPrintable(S("the script exited with %1:\n%2").arg(r.exitCode).arg(QString::fromUtf8(*log))),
                     __FILE__, __LINE__);
        return false;
    }
    return true;
}

void TestScriptOnKernel::preparePcAndProducts(const SwitchConfig &bench, const QVector<Product> &products)
{
    // The host's side, as the Windows PC has it: its addresses on the NIC
    // facing the board, and every route's vethIP pinned to the DUT end's
    // derived MAC (what the host ARP step writes).
    for (auto it = bench.pc.constBegin(); it != bench.pc.constEnd(); ++it) {
        if (!sh(S("pc"), S("ip addr replace %1/%2 dev eth0").arg(it.key()).arg(it->subnetSize)))
            return;
    }
    for (const DutConfig &d : bench.duts) {
        for (const RouteEntry &r : d.route) {
            const QString mac = NetworkScriptGenerator::deriveVethMac(d.vethInterface, false);
            if (!sh(S("pc"), S("ip neigh replace %1 lladdr %2 dev eth0 nud permanent").arg(r.vethIP, mac)))
                return;
        }
    }
    for (const Product &p : products) {
        const QString ns = S("product%1").arg(p.dut);
        if (!p.mac.isEmpty() && !sh(ns, S("ip link set dev eth0 address %1").arg(p.mac)))
            return;
        for (const QString &a : p.addresses) {
            if (!sh(ns, S("ip addr replace %1 dev eth0").arg(a)))
                return;
        }
        if (!sh(ns, S("ip route replace default via %1 dev eth0 onlink").arg(p.gateway)))
            return;
    }
}

void TestScriptOnKernel::verifyNftRules(const DutConfig &dut, int n)
{
    const QString ns = S("dut%1").arg(n);
    const QString rules = QString::fromUtf8(shOut(S("board"), S("ip netns exec %1 nft list ruleset").arg(ns)));
    if (!dut.isEnableRoute || dut.route.isEmpty()) {
        QVERIFY2(rules.trimmed().isEmpty(), qPrintable(ns + S(" should have no rules:\n") + rules));
        return;
    }
    for (const RouteEntry &r : dut.route) {
        const QStringList expected{
            S("iifname \"%1\" ip ttl set 64").arg(dut.ethInterface),
            S("ip daddr %1 dnat to %2").arg(r.ethIP, r.pcIP),
            S("ip daddr %1 dnat to %2").arg(r.vethIP, r.productIP),
            S("oifname \"%1\" ip saddr %2 ip daddr %3 snat to %4")
                .arg(dut.vethInterface, r.productIP, r.pcIP, r.vethIP),
            S("oifname \"%1\" ip saddr %2 ip daddr %3 snat to %4")
                .arg(dut.ethInterface, r.pcIP, r.productIP, r.ethIP),
        };
        for (const QString &rule : expected)
            QVERIFY2(rules.contains(rule), qPrintable(ns + S(" lacks '") + rule + S("':\n") + rules));
    }
}

void TestScriptOnKernel::verifyTcp(const QString &clientNs, const QString &clientIp, const QString &connectTo,
                                   const QString &serverNs, const QString &serverIp,
                                   const QString &expectedPeer)
{
    const QString what = S("%1 %2 -> %3 (to %4 %5)").arg(clientNs, clientIp, connectTo, serverNs, serverIp);
    QTcpServer server;
    {
        NetnsScope scope(serverNs);
        QVERIFY2(scope.entered(), qPrintable(S("cannot enter ") + serverNs));
        QVERIFY2(server.listen(QHostAddress(serverIp), 0), qPrintable(what + S(": ") + server.errorString()));
    }
    QTcpSocket client;
    {
        NetnsScope scope(clientNs);
        QVERIFY2(scope.entered(), qPrintable(S("cannot enter ") + clientNs));
        QVERIFY2(client.bind(QHostAddress(clientIp), 0), qPrintable(what + S(": ") + client.errorString()));
    }
    client.connectToHost(QHostAddress(connectTo), server.serverPort());
    QVERIFY2(client.waitForConnected(kTcpTimeoutMs), qPrintable(what + S(": ") + client.errorString()));
    QTRY_VERIFY2_WITH_TIMEOUT(server.hasPendingConnections(), qPrintable(what + S(": nothing arrived")),
                              kTcpTimeoutMs);
    std::unique_ptr<QTcpSocket> accepted(server.nextPendingConnection());
    QCOMPARE(accepted->peerAddress().toString(), expectedPeer);

    client.write("ping");
    QTRY_VERIFY_WITH_TIMEOUT(accepted->bytesAvailable() >= 4, kTcpTimeoutMs);
    QCOMPARE(accepted->readAll(), QByteArray("ping"));
    accepted->write("pong");
    QTRY_VERIFY_WITH_TIMEOUT(client.bytesAvailable() >= 4, kTcpTimeoutMs);
    QCOMPARE(client.readAll(), QByteArray("pong"));
}

void TestScriptOnKernel::verifyWorkingState(const SwitchConfig &bench)
{
    const QString namespaces = QString::fromUtf8(shOut(S("board"), S("ip netns list")));
    for (int n = 1; n <= DUT_COUNT; ++n) {
        const DutConfig &d = bench.duts[static_cast<std::size_t>(n - 1)];
        const QString ns = d.namespaceName;
        QVERIFY2(QRegularExpression(S("(^|\\n)%1( |\\n)").arg(ns)).match(namespaces).hasMatch(),
                 qPrintable(namespaces));

        // Both ends of the veth pair, with their derived MACs.
        QByteArray link;
        QVERIFY(sh(S("board"), S("ip -n %1 -o link show %2").arg(ns, d.vethInterface), &link));
        QVERIFY2(link.contains(S("link/ether %1 ").arg(m_generator.vethMacTable().value(d.vethInterface)).toLatin1()),
                 link.constData());
        QVERIFY(sh(S("board"), S("ip -o link show veth-host%1").arg(n), &link));
        QVERIFY2(link.contains("master br0"), link.constData());
        QVERIFY2(link.contains(S("link/ether %1 ").arg(NetworkScriptGenerator::deriveVethMac(d.vethInterface, true)).toLatin1()),
                 link.constData());

        // The port lives in the DUT namespace only.
        QVERIFY(sh(S("board"), S("ip -n %1 -o link show %2").arg(ns, d.ethInterface), &link));
        if (!d.ethMAC.isEmpty())
            QVERIFY2(link.contains(S("link/ether %1 ").arg(linkAddress(d.ethMAC)).toLatin1()), link.constData());
        QVERIFY(BoardShell::run(S("board"), S("ip link show %1").arg(d.ethInterface)).exitCode != 0);

        for (const auto &list : {std::make_pair(d.vethInterface, d.veth), std::make_pair(d.ethInterface, d.eth)}) {
            const QByteArray addrs = shOut(S("board"), S("ip -n %1 -o -4 addr show dev %2").arg(ns, list.first));
            for (auto it = list.second.constBegin(); it != list.second.constEnd(); ++it)
                QVERIFY2(addrs.contains(S("inet %1/%2 ").arg(it.key()).arg(it->subnetSize).toLatin1()),
                         addrs.constData());
        }

        const QByteArray neigh = shOut(S("board"), S("ip -n %1 neigh show dev %2").arg(ns, d.ethInterface));
        for (auto it = d.staticArp.constBegin(); it != d.staticArp.constEnd(); ++it) {
            const QString line = S("%1 lladdr %2 PERMANENT").arg(it.key(), linkAddress(it.value()));
            QVERIFY2(neigh.contains(line.toLatin1()), qPrintable(line + S(" missing in:\n") + QString::fromUtf8(neigh)));
        }

        verifyNftRules(d, n);
        if (QTest::currentTestFailed())
            return;
    }

    // Real traffic through every enabled route, both ways.
    for (int n = 1; n <= DUT_COUNT; ++n) {
        const DutConfig &d = bench.duts[static_cast<std::size_t>(n - 1)];
        if (!d.isEnableRoute)
            continue;
        const QString product = S("product%1").arg(n);
        for (const RouteEntry &r : d.route) {
            verifyTcp(S("pc"), r.pcIP, r.vethIP, product, r.productIP, r.ethIP);
            if (QTest::currentTestFailed())
                return;
            verifyTcp(product, r.productIP, r.ethIP, S("pc"), r.pcIP, r.vethIP);
            if (QTest::currentTestFailed())
                return;
        }
    }

    // Each port's IRQ lines on the board's fake /proc/irq went to the CPU of
    // its number (eth1 has two, eth2 none); the other device's line did not.
    QCOMPARE(shOut(S("board"), S("for irq in 141 142 143 144 145 146 199; do "
                                 "echo \"$irq=$(cat /proc/irq/$irq/smp_affinity_list)\"; done")),
             QByteArray("141=1\n142=1\n143=3\n144=4\n145=5\n146=6\n199=0-3\n"));
}

void TestScriptOnKernel::scriptBuildsAWorkingNetwork()
{
    const SwitchConfig bench = kernelBench();
    preparePcAndProducts(bench, kernelProducts());
    if (QTest::currentTestFailed())
        return;
    QByteArray log;
    QVERIFY(runScript(bench, &log));
    QVERIFY2(log.contains("Script execution completed successfully."), log.constData());
    QVERIFY(log.contains("SUCCESS: IRQ 143 (eth3) bound to CPU3"));
    QVERIFY(log.contains("WARNING: No IRQs found for eth2, skipping."));
    // The board's modprobe loads nothing, but answers as a board that has the
    // module does; the script asked for it in this run or an earlier one.
    QVERIFY2(!log.contains("Failed to load 802.1q module"), log.constData());
    QVERIFY(shOut(S("board"), S("cat \"$BOARD_RUN/modprobe.log\"")).contains(" modprobe 8021q\n"));
    verifyWorkingState(bench);
    if (QTest::currentTestFailed())
        return;

    // A route that is not enabled must not forward: the PC reaches DUT4's
    // own address, where nothing listens.
    QTcpServer productSide;
    {
        NetnsScope scope(S("product4"));
        QVERIFY(scope.entered());
        QVERIFY(productSide.listen(QHostAddress(S("192.168.24.2")), 0));
    }
    QTcpSocket client;
    QVERIFY(client.bind(QHostAddress(S("192.168.10.100")), 0));
    client.connectToHost(QHostAddress(S("192.168.10.4")), productSide.serverPort());
    QVERIFY(!client.waitForConnected(kTcpTimeoutMs));
    QCOMPARE(client.error(), QAbstractSocket::ConnectionRefusedError);
    QVERIFY(!productSide.hasPendingConnections());
}

void TestScriptOnKernel::rerunKeepsTheWorkingState()
{
    const SwitchConfig bench = kernelBench();
    preparePcAndProducts(bench, kernelProducts());
    if (QTest::currentTestFailed())
        return;
    for (int run = 1; run <= 2; ++run) {
        QByteArray log;
        QVERIFY2(runScript(bench, &log), qPrintable(S("run %1").arg(run)));
        verifyWorkingState(bench);
        if (QTest::currentTestFailed())
            return;
    }
}

void TestScriptOnKernel::vlanRoute()
{
    const BoardShell::Result probe = BoardShell::run(
        S("board"), S("ip link add kvlanprobe type veth peer name kvlanprobe1 || exit 3; "
                      "ip link add link kvlanprobe name kvlanprobe.5 type vlan id 5; rc=$?; "
                      "ip link del kvlanprobe; exit $rc"));
    if (probe.exitCode != 0) {
        const QString reason = S("802.1Q VLANs are not available on this kernel "
                                 "('ip link add ... type vlan id 5' failed: %1)")
                                   .arg(QString::fromUtf8(probe.err).trimmed());
        QSKIP(qPrintable(reason));
    }

    // DUT1's ethIP sits on VLAN 100 of eth1, its vethIP on VLAN 7 of
    // veth-dut1; the product tags its side the same way.
    SwitchConfig bench = kernelBench();
    DutConfig &d1 = bench.duts[0];
    d1.veth.clear();
    d1.eth.clear();
    d1.route.clear();
    d1.veth.insert(S("192.168.10.1"), entry(24));
    d1.eth.insert(S("192.168.30.1"), entry(24, 100));
    d1.route << route("192.168.10.100", "192.168.10.1", "192.168.30.1", "192.168.30.2");
    QVERIFY(sh(S("product1"), S("ip link del eth0.100 2>/dev/null; "
                                "ip link add link eth0 name eth0.100 type vlan id 100 && "
                                "ip addr add 192.168.30.2/24 dev eth0.100 && ip link set eth0.100 up")));
    QVector<Product> products = kernelProducts();
    products.removeFirst();
    preparePcAndProducts(bench, products);
    if (QTest::currentTestFailed())
        return;
    QByteArray log;
    QVERIFY(runScript(bench, &log));
    verifyWorkingState(bench);
}

QTEST_GUILESS_MAIN(TestScriptOnKernel)
#include "tst_scriptonkernel.moc"
