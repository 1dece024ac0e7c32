#include "networkscriptgenerator.h"
#include "scriptinputcheck.h"

#include <QtTest>

#include <functional>

namespace {

using Mutation = std::function<void(SwitchConfig &, const QString &)>;

const char *const kReboot = "192.168.1.2; reboot";

// A bench in which every checked kind of value is present and valid.
SwitchConfig validBench()
{
    SwitchConfig c;
    c.ip = QStringLiteral("192.168.1.120");
    c.pc.insert(QStringLiteral("192.168.1.10"), IpEntry());
    for (std::size_t i = 0; i < c.duts.size(); ++i) {
        DutConfig &d = c.duts[i];
        const QString n = QString::number(i + 1);
        d.veth.insert(QStringLiteral("192.168.10.") + n, IpEntry());
        d.eth.insert(QStringLiteral("192.168.20.") + n, IpEntry());
        d.product.insert(QStringLiteral("192.168.68.") + n, IpEntry());
        d.route.append({QStringLiteral("192.168.1.10"), QStringLiteral("192.168.10.") + n,
                        QStringLiteral("192.168.20.") + n, QStringLiteral("192.168.68.") + n});
        d.isEnableRoute = true;
        d.ethMAC = QStringLiteral("02-00-00-00-00-0") + n;
        d.staticArp.insert(QStringLiteral("192.168.68.") + n, QStringLiteral("02:00:00:00:68:0") + n);
    }
    return c;
}

} // namespace

Q_DECLARE_METATYPE(Mutation)

class TestScriptInputCheck : public QObject
{
    Q_OBJECT

private slots:
    void validBenchPasses();
    void emptyOptionalValuesPass();
    void unsafeValue_data();
    void unsafeValue();
    void everyFindingIsListed();
    void ipv4_data();
    void ipv4();
};

void TestScriptInputCheck::validBenchPasses()
{
    QCOMPARE(unsafeScriptValues(validBench()), QStringList());
}

void TestScriptInputCheck::emptyOptionalValuesPass()
{
    SwitchConfig c = validBench();
    c.duts[0].ethMAC.clear();
    c.duts[0].staticArp.insert(QString(), QStringLiteral("02:00:00:00:00:99"));
    c.duts[1].staticArp.insert(QStringLiteral("192.168.68.99"), QString());
    QCOMPARE(unsafeScriptValues(c), QStringList());
}

void TestScriptInputCheck::unsafeValue_data()
{
    QTest::addColumn<Mutation>("mutate");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("finding");

    auto addRow = [](const char *name, const Mutation &m, const QString &value, const QString &finding) {
        QTest::newRow(name) << m << value << finding;
    };
    const QString reboot = QString::fromLatin1(kReboot);

    addRow("switch IP", [](SwitchConfig &c, const QString &v) { c.ip = v; }, reboot,
           QStringLiteral("switch IP: 192.168.1.2; reboot"));
    addRow("empty switch IP", [](SwitchConfig &c, const QString &v) { c.ip = v; }, QString(),
           QStringLiteral("switch IP: "));
    addRow("host list", [](SwitchConfig &c, const QString &v) { c.pc.insert(v, IpEntry()); }, reboot,
           QStringLiteral("host: 192.168.1.2; reboot"));
    addRow("veth list", [](SwitchConfig &c, const QString &v) { c.duts[2].veth.insert(v, IpEntry()); },
           reboot, QStringLiteral("DUT3 veth: 192.168.1.2; reboot"));
    addRow("eth list", [](SwitchConfig &c, const QString &v) { c.duts[0].eth.insert(v, IpEntry()); },
           reboot, QStringLiteral("DUT1 eth: 192.168.1.2; reboot"));
    addRow("product list", [](SwitchConfig &c, const QString &v) { c.duts[5].product.insert(v, IpEntry()); },
           reboot, QStringLiteral("DUT6 product: 192.168.1.2; reboot"));
    addRow("route pcIP", [](SwitchConfig &c, const QString &v) { c.duts[1].route[0].pcIP = v; }, reboot,
           QStringLiteral("DUT2 route 1 pcIP: 192.168.1.2; reboot"));
    addRow("route vethIP", [](SwitchConfig &c, const QString &v) { c.duts[1].route[0].vethIP = v; },
           reboot, QStringLiteral("DUT2 route 1 vethIP: 192.168.1.2; reboot"));
    addRow("second route ethIP",
           [](SwitchConfig &c, const QString &v) {
               RouteEntry r = c.duts[3].route[0];
               r.ethIP = v;
               c.duts[3].route.append(r);
           },
           reboot, QStringLiteral("DUT4 route 2 ethIP: 192.168.1.2; reboot"));
    addRow("route productIP", [](SwitchConfig &c, const QString &v) { c.duts[4].route[0].productIP = v; },
           reboot, QStringLiteral("DUT5 route 1 productIP: 192.168.1.2; reboot"));
    addRow("static ARP IP",
           [](SwitchConfig &c, const QString &v) {
               c.duts[0].staticArp.insert(v, QStringLiteral("02:00:00:00:00:01"));
           },
           reboot, QStringLiteral("DUT1 static ARP IP: 192.168.1.2; reboot"));
    addRow("static ARP MAC",
           [](SwitchConfig &c, const QString &v) { c.duts[0].staticArp.insert(QStringLiteral("10.0.0.9"), v); },
           QStringLiteral("02:00:00:00:00:01; reboot"),
           QStringLiteral("DUT1 static ARP MAC of 10.0.0.9: 02:00:00:00:00:01; reboot"));
    addRow("ethMAC", [](SwitchConfig &c, const QString &v) { c.duts[3].ethMAC = v; },
           QStringLiteral("$(reboot)"), QStringLiteral("DUT4 ethMAC: $(reboot)"));
    addRow("command substitution in veth",
           [](SwitchConfig &c, const QString &v) { c.duts[0].veth.insert(v, IpEntry()); },
           QStringLiteral("$(reboot)"), QStringLiteral("DUT1 veth: $(reboot)"));
    addRow("backticks in product",
           [](SwitchConfig &c, const QString &v) { c.duts[0].product.insert(v, IpEntry()); },
           QStringLiteral("`reboot`"), QStringLiteral("DUT1 product: `reboot`"));
    addRow("line feed after an IP",
           [](SwitchConfig &c, const QString &v) { c.duts[0].route[0].vethIP = v; },
           QStringLiteral("192.168.10.1\nreboot"), QStringLiteral("DUT1 route 1 vethIP: 192.168.10.1\\nreboot"));
    addRow("trailing line feed only",
           [](SwitchConfig &c, const QString &v) { c.duts[0].eth.insert(v, IpEntry()); },
           QStringLiteral("192.168.20.9\n"), QStringLiteral("DUT1 eth: 192.168.20.9\\n"));
    addRow("line feed after a MAC", [](SwitchConfig &c, const QString &v) { c.duts[1].ethMAC = v; },
           QStringLiteral("02:00:00:00:00:02\nreboot"), QStringLiteral("DUT2 ethMAC: 02:00:00:00:00:02\\nreboot"));
    addRow("carriage return and tab", [](SwitchConfig &c, const QString &v) { c.ip = v; },
           QStringLiteral("1.2.3.4\r\treboot"), QStringLiteral("switch IP: 1.2.3.4\\r\\treboot"));
    addRow("other control character", [](SwitchConfig &c, const QString &v) { c.ip = v; },
           QStringLiteral("1.2.3.4\x1b"), QStringLiteral("switch IP: 1.2.3.4\\x1b"));
    addRow("octet out of range", [](SwitchConfig &c, const QString &v) { c.duts[2].eth.insert(v, IpEntry()); },
           QStringLiteral("192.168.1.256"), QStringLiteral("DUT3 eth: 192.168.1.256"));
}

void TestScriptInputCheck::unsafeValue()
{
    QFETCH(Mutation, mutate);
    QFETCH(QString, value);
    QFETCH(QString, finding);
    SwitchConfig c = validBench();
    mutate(c, value);
    const QStringList found = unsafeScriptValues(c);
    QCOMPARE(found, QStringList{finding});
    for (const QString &line : found)
        QVERIFY(!line.contains(QLatin1Char('\n')));
}

void TestScriptInputCheck::everyFindingIsListed()
{
    SwitchConfig c = validBench();
    c.duts[0].veth.insert(QStringLiteral("a"), IpEntry());
    c.duts[0].route[0].ethIP = QStringLiteral("b");
    c.duts[5].ethMAC = QStringLiteral("c");
    QCOMPARE(unsafeScriptValues(c),
             QStringList({QStringLiteral("DUT1 veth: a"), QStringLiteral("DUT1 route 1 ethIP: b"),
                          QStringLiteral("DUT6 ethMAC: c")}));
}

void TestScriptInputCheck::ipv4_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("valid");
    QTest::newRow("plain") << "192.168.1.10" << true;
    QTest::newRow("zeros") << "0.0.0.0" << true;
    QTest::newRow("top") << "255.255.255.255" << true;
    QTest::newRow("leading zeros") << "010.001.01.1" << true;
    QTest::newRow("256") << "192.168.1.256" << false;
    QTest::newRow("three parts") << "192.168.1" << false;
    QTest::newRow("five parts") << "1.2.3.4.5" << false;
    QTest::newRow("blank around") << " 1.2.3.4" << false;
    QTest::newRow("with prefix") << "1.2.3.4/24" << false;
    QTest::newRow("empty") << "" << false;
}

void TestScriptInputCheck::ipv4()
{
    QFETCH(QString, address);
    QFETCH(bool, valid);
    QCOMPARE(isValidIpv4(address), valid);
}

QTEST_APPLESS_MAIN(TestScriptInputCheck)
#include "tst_scriptinputcheck.moc"
