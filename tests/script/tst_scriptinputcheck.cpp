/*
 * Checks the checks that run before a script is made: unsafeScriptValues lists every address field
 * that would refuse the bench, and macsLeftOut lists MACs the generator drops without refusing
 * anything; isValidIpv4 and isMisreadNumericAddress are tested on their own. Each case starts from
 * validBench and changes one field through a Mutation stored in a QTest column, so every finding
 * can be pinned to its exact label text.
 */
#include "networkscriptgenerator.h"
#include "scriptinputcheck.h"

#include <QtTest>

#include <functional>

namespace {

using Mutation = std::function<void(SwitchConfig &, const QString &)>;

// An address followed by a shell command separator; most unsafe-value rows use it as the bad
// value.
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
        // n must stay a single digit for these to remain six-pair MACs, which holds for up to nine
        // DUTs; badMacsAreLeftOutNotRefused checks that validBench leaves no MAC out.
        d.ethMAC = QStringLiteral("02-00-00-00-00-0") + n;
        d.staticArp.insert(QStringLiteral("192.168.68.") + n, QStringLiteral("02:00:00:00:68:0") + n);
    }
    return c;
}

} // namespace

// Registers the function type so a QTest column can carry one mutation per row.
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
    void switchIpIsNotAScriptValue_data();
    void switchIpIsNotAScriptValue();
    void badMacsAreLeftOutNotRefused_data();
    void badMacsAreLeftOutNotRefused();
    void ipv4_data();
    void ipv4();
    void misreadNumericAddress_data();
    void misreadNumericAddress();
};

void TestScriptInputCheck::validBenchPasses()
{
    QCOMPARE(unsafeScriptValues(validBench()), QStringList());
}

void TestScriptInputCheck::emptyOptionalValuesPass()
{
    // An empty ethMAC, an empty ARP IP key and an empty ARP MAC all count as not set and give no
    // finding.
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
    // Labels name where a value sits: "host" for the pc list, DUTn for duts[n-1], and route k
    // counting from 1.
    const QString reboot = QString::fromLatin1(kReboot);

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
    // Appending a copy of route 1 with a different ethIP makes the finding name route 2.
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
    addRow("command substitution in veth",
           [](SwitchConfig &c, const QString &v) { c.duts[0].veth.insert(v, IpEntry()); },
           QStringLiteral("$(reboot)"), QStringLiteral("DUT1 veth: $(reboot)"));
    addRow("backticks in product",
           [](SwitchConfig &c, const QString &v) { c.duts[0].product.insert(v, IpEntry()); },
           QStringLiteral("`reboot`"), QStringLiteral("DUT1 product: `reboot`"));
    // Control characters are shown escaped in the finding (\n, \r, \t, \x1b), so each finding
    // stays on one line, which unsafeValue checks.
    addRow("line feed after an IP",
           [](SwitchConfig &c, const QString &v) { c.duts[0].route[0].vethIP = v; },
           QStringLiteral("192.168.10.1\nreboot"), QStringLiteral("DUT1 route 1 vethIP: 192.168.10.1\\nreboot"));
    addRow("trailing line feed only",
           [](SwitchConfig &c, const QString &v) { c.duts[0].eth.insert(v, IpEntry()); },
           QStringLiteral("192.168.20.9\n"), QStringLiteral("DUT1 eth: 192.168.20.9\\n"));
    addRow("carriage return and tab", [](SwitchConfig &c, const QString &v) { c.pc.insert(v, IpEntry()); },
           QStringLiteral("1.2.3.4\r\treboot"), QStringLiteral("host: 1.2.3.4\\r\\treboot"));
    addRow("other control character", [](SwitchConfig &c, const QString &v) { c.pc.insert(v, IpEntry()); },
           QStringLiteral("1.2.3.4\x1b"), QStringLiteral("host: 1.2.3.4\\x1b"));
    // iproute2 reads 010 as octal: the board would take 192.168.8.1.
    addRow("leading zero in veth",
           [](SwitchConfig &c, const QString &v) { c.duts[1].veth.insert(v, IpEntry()); },
           QStringLiteral("192.168.010.1"), QStringLiteral("DUT2 veth: 192.168.010.1"));
    addRow("leading zero in a route",
           [](SwitchConfig &c, const QString &v) { c.duts[0].route[0].productIP = v; },
           QStringLiteral("192.168.68.01"), QStringLiteral("DUT1 route 1 productIP: 192.168.68.01"));
    addRow("leading zero in a static ARP IP",
           [](SwitchConfig &c, const QString &v) {
               c.duts[4].staticArp.insert(v, QStringLiteral("02:00:00:00:00:01"));
           },
           QStringLiteral("010.0.0.9"), QStringLiteral("DUT5 static ARP IP: 010.0.0.9"));
    // 256 is refused even though it has no leading zero and no shell text.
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
    // Exactly one finding, so the mutation must not affect any other field and the label must
    // match word for word.
    QCOMPARE(found, QStringList{finding});
    for (const QString &line : found)
        QVERIFY(!line.contains(QLatin1Char('\n')));
}

void TestScriptInputCheck::everyFindingIsListed()
{
    SwitchConfig c = validBench();
    // All three findings are listed instead of stopping at the first, with DUT1's veth before its
    // route and DUT6 after DUT1.
    c.duts[0].veth.insert(QStringLiteral("a"), IpEntry());
    c.duts[0].route[0].ethIP = QStringLiteral("b");
    c.duts[5].product.insert(QStringLiteral("192.168.068.6"), IpEntry());
    QCOMPARE(unsafeScriptValues(c),
             QStringList({QStringLiteral("DUT1 veth: a"), QStringLiteral("DUT1 route 1 ethIP: b"),
                          QStringLiteral("DUT6 product: 192.168.068.6")}));
}

void TestScriptInputCheck::switchIpIsNotAScriptValue_data()
{
    QTest::addColumn<QString>("switchIp");
    // Never written into the script: it is the address we connect to. Empty
    // is the tab's own "not set" case, a name is resolved by the connection.
    QTest::newRow("empty") << QString();
    QTest::newRow("host name") << QStringLiteral("board.local");
    QTest::newRow("address") << QStringLiteral("192.168.1.120");
}

void TestScriptInputCheck::switchIpIsNotAScriptValue()
{
    QFETCH(QString, switchIp);
    SwitchConfig c = validBench();
    c.ip = switchIp;
    // Any switch address, including an empty one or a host name, gives no finding, because it is
    // never checked.
    QCOMPARE(unsafeScriptValues(c), QStringList());
}

void TestScriptInputCheck::badMacsAreLeftOutNotRefused_data()
{
    QTest::addColumn<Mutation>("mutate");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("leftOut");

    QTest::newRow("ethMAC") << Mutation([](SwitchConfig &c, const QString &v) { c.duts[3].ethMAC = v; })
                            << QStringLiteral("$(reboot)") << QStringLiteral("DUT4 ethMAC: $(reboot)");
    QTest::newRow("line feed after a MAC")
        << Mutation([](SwitchConfig &c, const QString &v) { c.duts[1].ethMAC = v; })
        << QStringLiteral("02:00:00:00:00:02\nreboot") << QStringLiteral("DUT2 ethMAC: 02:00:00:00:00:02\\nreboot");
    QTest::newRow("static ARP MAC")
        << Mutation([](SwitchConfig &c, const QString &v) { c.duts[0].staticArp.insert(QStringLiteral("10.0.0.9"), v); })
        << QStringLiteral("02:00:00:00:00:01; reboot")
        << QStringLiteral("DUT1 static ARP MAC of 10.0.0.9: 02:00:00:00:00:01; reboot");
    QTest::newRow("five pairs") << Mutation([](SwitchConfig &c, const QString &v) { c.duts[5].ethMAC = v; })
                                << QStringLiteral("00:1a:2b:3c:4d") << QStringLiteral("DUT6 ethMAC: 00:1a:2b:3c:4d");
}

void TestScriptInputCheck::badMacsAreLeftOutNotRefused()
{
    QFETCH(Mutation, mutate);
    QFETCH(QString, value);
    QFETCH(QString, leftOut);
    SwitchConfig c = validBench();
    // validBench leaves no MAC out before the mutation.
    QCOMPARE(macsLeftOut(c), QStringList());
    mutate(c, value);
    // A bad MAC never refuses the bench: unsafeScriptValues stays empty, while macsLeftOut names
    // the value with the same escaping as the refusals.
    QCOMPARE(unsafeScriptValues(c), QStringList());
    QCOMPARE(macsLeftOut(c), QStringList{leftOut});
    // What is named is exactly what the generator drops.
    const QString script = NetworkScriptGenerator().generateNetworkScript(c, false);
    QVERIFY(!script.contains(value));
}

// Only four dotted decimal octets from 0 to 255 pass, with no leading zero except a lone 0, and
// with no blanks, prefix or extra parts.
void TestScriptInputCheck::ipv4_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("valid");
    QTest::newRow("plain") << "192.168.1.10" << true;
    QTest::newRow("zeros") << "0.0.0.0" << true;
    QTest::newRow("top") << "255.255.255.255" << true;
    QTest::newRow("leading zeros") << "010.001.01.1" << false;
    QTest::newRow("octal-looking octet") << "192.168.010.1" << false;
    QTest::newRow("double zero") << "192.168.1.00" << false;
    QTest::newRow("single zeros") << "10.0.0.1" << true;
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

void TestScriptInputCheck::misreadNumericAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("misread");
    // Flags text that looks numeric but is not a plain four-octet address: leading zeros, a single
    // number, fewer parts, hex, octets over 255 or a trailing dot. Host names are not flagged,
    // even when they contain digits.
    QTest::newRow("plain") << "192.168.1.120" << false;
    QTest::newRow("host name") << "board.local" << false;
    QTest::newRow("host name with digits") << "board-120" << false;
    QTest::newRow("leading zero") << "192.168.010.1" << true;
    QTest::newRow("one number") << "3232235777" << true;
    QTest::newRow("three parts") << "192.168.1" << true;
    QTest::newRow("hex part") << "0xc0.168.1.1" << true;
    QTest::newRow("octet over 255") << "192.168.1.300" << true;
    QTest::newRow("trailing dot") << "192.168.1.1." << true;
}

void TestScriptInputCheck::misreadNumericAddress()
{
    QFETCH(QString, address);
    QFETCH(bool, misread);
    QCOMPARE(isMisreadNumericAddress(address), misread);
}

// No application object is created, since these checks need no event loop.
QTEST_APPLESS_MAIN(TestScriptInputCheck)
#include "tst_scriptinputcheck.moc"
