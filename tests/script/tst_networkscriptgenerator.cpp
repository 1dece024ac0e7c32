/*
 * Checks the network script generator against fixture files: it builds the reference bench by
 * hand, generates the whole script, one section or one per-DUT block, and compares the text
 * exactly with the matching slice of reference_script.sh or a small fixture. Slices are cut at
 * banner and header strings with between(), so changing one of those strings in the generator
 * breaks the slicing as well as the comparison. Other cases pin what no fixture shows: section
 * order, the veth MAC table a generator object keeps between calls, VLAN grouping order, route
 * rule numbering and MAC validation.
 */
#include "networkscriptgenerator.h"

#include <QFile>
#include <QRegularExpression>
#include <QtTest>

namespace {

// Reads a fixture as UTF-8 from the test data directory given at build time; a missing file ends
// the whole run through qFatal, so no case ever compares against an empty string.
QString fixture(const QString &name)
{
    QFile f(QStringLiteral(KELVARON_TEST_DATA_DIR "/") + name);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return QString::fromUtf8(f.readAll());
}

// Turns the 1-based DUT number used in the script text into the 0-based index of duts; n must lie
// between 1 and the number of DUTs, since nothing here checks it.
DutConfig &dut(SwitchConfig &c, int n)
{
    return c.duts[static_cast<std::size_t>(n - 1)];
}

// Builds an address entry with a prefix length and a VLAN ID, where 0 gives an untagged address,
// as vlanGroupsAscendEvenWhenFirstAddressHasTheLargerId shows with "dev eth1" and no suffix; the
// casts narrow the values to 8 and 16 bits, so they must fit.
IpEntry entry(int prefix, int vlan = 0)
{
    IpEntry e;
    e.subnetSize = static_cast<std::uint8_t>(prefix);
    e.vlanID = static_cast<std::uint16_t>(vlan);
    return e;
}

// The bench of data/reference_bench.json, built by hand.
SwitchConfig referenceBench()
{
    // DUT5 and DUT6 keep their defaults, so their blocks in the reference show what an
    // unconfigured DUT produces.
    SwitchConfig c;
    c.ip = QStringLiteral("192.168.1.120");
    c.pc.insert(QStringLiteral("192.168.1.10"), entry(24));
    c.pc.insert(QStringLiteral("192.168.1.11"), entry(24));

    DutConfig &d1 = dut(c, 1);
    d1.isEnableRoute = true;
    d1.veth.insert(QStringLiteral("192.168.10.1"), entry(24));
    d1.eth.insert(QStringLiteral("192.168.20.1"), entry(24));
    d1.product.insert(QStringLiteral("192.168.68.2"), entry(24));
    d1.route.append({QStringLiteral("192.168.1.10"), QStringLiteral("192.168.10.1"),
                     QStringLiteral("192.168.20.1"), QStringLiteral("192.168.68.2")});

    DutConfig &d2 = dut(c, 2);
    // A hyphen-separated MAC, so the reference covers the hyphen form of ethMAC.
    d2.ethMAC = QStringLiteral("AA-BB-CC-DD-EE-02");
    d2.staticArp.insert(QStringLiteral("192.168.21.10"), QStringLiteral("02:00:00:00:21:10"));
    // The two ARP IPs sort differently as text and as numbers ("…21.10" comes before "…21.9" in a
    // QMap), so the reference pins the order in which the entries are written.
    d2.staticArp.insert(QStringLiteral("192.168.21.9"), QStringLiteral("02-00-00-00-21-09"));
    d2.veth.insert(QStringLiteral("192.168.10.2"), entry(24));
    // DUT2's eth address uses /16 while its veth address uses /24, so each list's own prefix has
    // to reach its address line.
    d2.eth.insert(QStringLiteral("192.168.21.1"), entry(16));

    DutConfig &d3 = dut(c, 3);
    d3.isEnableRoute = true;
    d3.veth.insert(QStringLiteral("192.168.10.3"), entry(24));
    // VLAN 7 on veth, and two eth addresses that share VLAN 100, so the reference covers several
    // addresses on one VLAN interface.
    d3.veth.insert(QStringLiteral("192.168.13.3"), entry(24, 7));
    d3.eth.insert(QStringLiteral("192.168.23.1"), entry(24, 100));
    d3.eth.insert(QStringLiteral("192.168.23.2"), entry(24, 100));
    d3.eth.insert(QStringLiteral("192.168.33.1"), entry(24));
    d3.product.insert(QStringLiteral("192.168.68.3"), entry(24));
    d3.product.insert(QStringLiteral("192.168.68.4"), entry(24));
    // DUT3 has two routes that enter through different veth addresses, one of them on VLAN 7, so
    // the reference holds a numbered rule for each.
    d3.route.append({QStringLiteral("192.168.1.10"), QStringLiteral("192.168.13.3"),
                     QStringLiteral("192.168.23.1"), QStringLiteral("192.168.68.3")});
    d3.route.append({QStringLiteral("192.168.1.11"), QStringLiteral("192.168.10.3"),
                     QStringLiteral("192.168.33.1"), QStringLiteral("192.168.68.4")});

    DutConfig &d4 = dut(c, 4);
    // Routing is off but a route is listed, so DUT4's route block in the reference is the skip
    // message that disabledRouting also expects.
    d4.isEnableRoute = false;
    d4.veth.insert(QStringLiteral("192.168.10.4"), entry(24));
    d4.eth.insert(QStringLiteral("192.168.24.1"), entry(24));
    d4.product.insert(QStringLiteral("192.168.68.5"), entry(24));
    d4.route.append({QStringLiteral("192.168.1.10"), QStringLiteral("192.168.10.4"),
                     QStringLiteral("192.168.24.1"), QStringLiteral("192.168.68.5")});
    return c;
}

// The text of `text` from `from` up to (not including) `to`.
QString between(const QString &text, const QString &from, const QString &to)
{
    // The search for `to` starts one past the start of `from`, so a `to` equal to `from` finds its
    // next occurrence; only the first `from` counts. If `from` is missing, a is -1 and the search
    // starts at 0, but the check below still stops the run. Example: between("ab#1cd#2", "#1",
    // "#2") gives a = 2 and b = 6, and returns "#1cd".
    const int a = text.indexOf(from);
    const int b = text.indexOf(to, a + 1);
    if (a < 0 || b < 0)
        qFatal("marker not found: %s / %s", qPrintable(from), qPrintable(to));
    return text.mid(a, b - a);
}

QString banner(int n)
{
    // The trailing dot ends the number, so banner(1) cannot match a header numbered 10 or higher.
    return QStringLiteral("# ============= %1.").arg(n);
}

// One DUT with a single route; ethVlan tags only the eth address, so one route can be compared
// both untagged and on a VLAN.
SwitchConfig workedRouteBench(int ethVlan)
{
    SwitchConfig c;
    DutConfig &d = dut(c, 1);
    d.isEnableRoute = true;
    d.veth.insert(QStringLiteral("192.168.10.1"), entry(24));
    d.eth.insert(QStringLiteral("192.168.20.1"), entry(24, ethVlan));
    d.route.append({QStringLiteral("192.168.1.10"), QStringLiteral("192.168.10.1"),
                    QStringLiteral("192.168.20.1"), QStringLiteral("192.168.68.2")});
    return c;
}

} // namespace

// Registers SwitchConfig with the meta-type system, so a QTest data column can carry a whole
// configuration.
Q_DECLARE_METATYPE(SwitchConfig)

class TestNetworkScriptGenerator : public QObject
{
    Q_OBJECT

private slots:
    void wholeScriptMatchesReference();
    void wholeScriptWithoutIrqBinding();
    void sectionsMatchReference_data();
    void sectionsMatchReference();
    void perDutBlocksMatchReference_data();
    void perDutBlocksMatchReference();
    void sectionOrderAndThreeRunsOfSix();
    void vethMacsOfBothEnds();
    void deriveVethMacKnownValues_data();
    void deriveVethMacKnownValues();
    void macTableIsRefilledOnEveryGeneration();
    void generationIsReproducible();
    void advancedSection_data();
    void advancedSection();
    void ipBlocks_data();
    void ipBlocks();
    void vlanGroupsAscendEvenWhenFirstAddressHasTheLargerId();
    void workedRouteExample_data();
    void workedRouteExample();
    void disabledRouting_data();
    void disabledRouting();
    void routeRulesAreNumberedInListOrder();
    void isValidMac_data();
    void isValidMac();
};

// The second argument turns the IRQ binding section on; with it on, the output must equal the
// reference exactly, including the shebang line, the final newline and Unix line endings.
void TestNetworkScriptGenerator::wholeScriptMatchesReference()
{
    NetworkScriptGenerator g;
    const QString script = g.generateNetworkScript(referenceBench(), true);
    QCOMPARE(script, fixture(QStringLiteral("reference_script.sh")));
    QVERIFY(script.startsWith(QLatin1String("#!/bin/bash\n")));
    QVERIFY(script.endsWith(QLatin1Char('\n')));
    QVERIFY(!script.contains(QLatin1Char('\r')));
}

void TestNetworkScriptGenerator::wholeScriptWithoutIrqBinding()
{
    const QString withIrq = fixture(QStringLiteral("reference_script.sh"));
    // The expected text is the reference with everything from the section 6 banner up to the final
    // log line replaced by one notice, so section 6 must be the last section, directly before that
    // log line.
    const QString section6 =
        between(withIrq, banner(6), QStringLiteral("log \"Script execution completed successfully.\""));
    QString expected = withIrq;
    expected.replace(section6, QStringLiteral("# Network optimization (IRQ binding) is disabled in settings.\n\n"));

    NetworkScriptGenerator g;
    const QString script = g.generateNetworkScript(referenceBench(), false);
    QCOMPARE(script, expected);
    QVERIFY(!script.contains(QLatin1String("/proc/interrupts")));
    QVERIFY(!script.contains(banner(6)));
    QVERIFY(script.endsWith(QLatin1String(
        "# Network optimization (IRQ binding) is disabled in settings.\n\n"
        "log \"Script execution completed successfully.\"\n")));
}

void TestNetworkScriptGenerator::sectionsMatchReference_data()
{
    QTest::addColumn<int>("section");
    QTest::newRow("1 namespaces") << 1;
    QTest::newRow("2 ARP cleanup") << 2;
    QTest::newRow("3 advanced link layer") << 3;
    QTest::newRow("4 IP addresses") << 4;
    QTest::newRow("5 routing and NAT") << 5;
    QTest::newRow("6 IRQ binding") << 6;
}

void TestNetworkScriptGenerator::sectionsMatchReference()
{
    QFETCH(int, section);
    const QString reference = fixture(QStringLiteral("reference_script.sh"));
    // Section 6 has no next banner, so its slice ends at the final log line; every other section
    // ends where the next banner begins.
    const QString end = section == 6 ? QStringLiteral("log \"Script execution completed") : banner(section + 1);
    const QString expected = between(reference, banner(section), end);

    const SwitchConfig bench = referenceBench();
    NetworkScriptGenerator g;
    QString actual;
    switch (section) {
    // The namespace section is the only builder called on an object here; the other builders are
    // static members.
    case 1: actual = g.buildNamespaceSection(bench); break;
    case 2: actual = NetworkScriptGenerator::buildArpCleanupSection(bench); break;
    case 3: actual = NetworkScriptGenerator::buildAdvancedLinkSection(bench); break;
    case 4: actual = NetworkScriptGenerator::buildIpSection(bench); break;
    case 5: actual = NetworkScriptGenerator::buildRouteSection(bench); break;
    default: actual = NetworkScriptGenerator::buildIrqBindingSection(); break;
    }
    QCOMPARE(actual, expected);
}

void TestNetworkScriptGenerator::perDutBlocksMatchReference_data()
{
    QTest::addColumn<bool>("routeBlock");
    QTest::addColumn<int>("n");
    // Two rows per DUT, one for its IP block and one for its route block, each cut from the
    // reference at its header line.
    for (int n = 1; n <= DUT_COUNT; ++n) {
        QTest::addRow("IP block DUT%d", n) << false << n;
        QTest::addRow("route block DUT%d", n) << true << n;
    }
}

void TestNetworkScriptGenerator::perDutBlocksMatchReference()
{
    QFETCH(bool, routeBlock);
    QFETCH(int, n);
    const QString reference = fixture(QStringLiteral("reference_script.sh"));
    // Each header starts with a newline, so the expected slice, and therefore the generated block,
    // must begin with one.
    const QString head = routeBlock ? QStringLiteral("\n# --- Configuring routes for DUT %1")
                                    : QStringLiteral("\n# --- Configuring IPs for DUT %1");
    const QString tail = routeBlock ? QStringLiteral("log \"Routing and NAT configuration completed.")
                                    : QStringLiteral("log \"IP address configuration completed.");
    // A block ends where the next DUT's header starts; for n equal to DUT_COUNT there is no next
    // header, so the block ends at the completion log line of its section.
    const QString expected = between(reference, head.arg(n), n < DUT_COUNT ? head.arg(n + 1) : tail);

    const SwitchConfig bench = referenceBench();
    const DutConfig &d = bench.duts[static_cast<std::size_t>(n - 1)];
    const QString actual = routeBlock ? NetworkScriptGenerator::buildDutRouteBlock(d, n)
                                      : NetworkScriptGenerator::buildDutIpBlock(d, n);
    QCOMPARE(actual, expected);
}

void TestNetworkScriptGenerator::sectionOrderAndThreeRunsOfSix()
{
    NetworkScriptGenerator g;
    // A default config must still produce all six sections, each banner exactly once and in rising
    // order.
    const QString s = g.generateNetworkScript(SwitchConfig(), true);

    int last = -1;
    for (int n = 1; n <= 6; ++n) {
        const int at = s.indexOf(banner(n));
        QVERIFY2(at > last, qPrintable(QStringLiteral("banner %1 out of order").arg(n)));
        QCOMPARE(s.count(banner(n)), 1);
        last = at;
    }

    // Collects where one per-DUT line sits for DUTs 1 to 6; a missing line gives -1, which the
    // loop below rejects before it checks the order.
    auto positions = [&s](const QString &pattern) {
        QVector<int> at;
        for (int n = 1; n <= 6; ++n)
            at << s.indexOf(pattern.arg(n));
        return at;
    };
    const QVector<int> cleanups = positions(QStringLiteral("# Clean up configuration for DUT %1\n"));
    const QVector<int> pairs = positions(QStringLiteral("# Create veth pair for DUT %1\n"));
    const QVector<int> namespaces = positions(QStringLiteral("# Configure DUT %1 (Namespace: dut%1)\n"));
    const int bridge = s.indexOf(QLatin1String("log \"Checking and creating bridge br0...\""));
    // The script makes three passes over the DUTs, each listing DUTs 1 to 6 in order: all
    // cleanups, then the bridge check, then all veth pairs, then all namespace setups. No pass may
    // overlap the next.
    for (const QVector<int> &run : {cleanups, pairs, namespaces}) {
        QVERIFY(!run.contains(-1));
        QVERIFY(std::is_sorted(run.begin(), run.end()));
    }
    QVERIFY(cleanups.last() < bridge);
    QVERIFY(bridge < pairs.first());
    QVERIFY(pairs.last() < namespaces.first());
    for (int n = 1; n <= 6; ++n) {
        QVERIFY(s.contains(QStringLiteral("ip netns add dut%1\n").arg(n)));
        QVERIFY(s.contains(QStringLiteral("ip link set veth-dut%1 netns dut%1\n").arg(n)));
        // The eth move is indented and ends in || true, so the shell ignores its failure.
        QVERIFY(s.contains(QStringLiteral("    ip link set eth%1 netns dut%1 || true\n").arg(n)));
        QVERIFY(s.contains(QStringLiteral("ip link set veth-host%1 master br0\n").arg(n)));
    }
}

void TestNetworkScriptGenerator::vethMacsOfBothEnds()
{
    NetworkScriptGenerator g;
    const QString s = g.generateNetworkScript(SwitchConfig(), true);
    // After generation the object's table maps each of the six veth names to the MAC of its DUT
    // end.
    const QMap<QString, QString> table = g.vethMacTable();
    QCOMPARE(table.size(), 6);
    const QRegularExpression shape(QStringLiteral("\\A22:48(:[0-9a-f]{2}){4}\\z"));
    for (int n = 1; n <= 6; ++n) {
        const QString name = QStringLiteral("veth-dut%1").arg(n);
        QVERIFY(table.contains(name));
        const QString dutMac = table.value(name);
        QVERIFY2(shape.match(dutMac).hasMatch(), qPrintable(dutMac));

        // The DUT end's address is set first and the host end's on the very next line. The host
        // MAC keeps the last four octets of the DUT MAC and differs only in its first two, and it
        // must equal deriveVethMac with hostSide true.
        const QRegularExpression hostLine(
            QStringLiteral("ip link set %1 address (\\S+)\nip link set veth-host%2 address (\\S+)\n")
                .arg(name)
                .arg(n));
        const QRegularExpressionMatch m = hostLine.match(s);
        QVERIFY(m.hasMatch());
        QCOMPARE(m.captured(1), dutMac);
        const QString hostMac = m.captured(2);
        QVERIFY(hostMac.startsWith(QLatin1String("ee:62:")));
        QCOMPARE(hostMac.mid(6), dutMac.mid(6));
        QCOMPARE(hostMac, NetworkScriptGenerator::deriveVethMac(name, true));
    }
}

void TestNetworkScriptGenerator::deriveVethMacKnownValues_data()
{
    // Expected values worked out with md5sum over name + salt.
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("hostSide");
    QTest::addColumn<QString>("mac");
    QTest::newRow("veth-dut1 DUT end") << "veth-dut1" << false << "22:48:b9:50:84:ad";
    QTest::newRow("veth-dut1 host end") << "veth-dut1" << true << "ee:62:b9:50:84:ad";
    QTest::newRow("veth-dut6 DUT end") << "veth-dut6" << false << "22:48:d3:2f:6e:14";
    // The octet 04 keeps its leading zero, so each octet is always written with two hex digits.
    QTest::newRow("veth-dut2 leading zero octet") << "veth-dut2" << true << "ee:62:b3:04:4a:da";
    // For a non-ASCII name the expected value is the one computed over the name's UTF-8 bytes.
    QTest::newRow("non-ASCII name, UTF-8") << QStringLiteral("veth-端口") << false << "22:48:db:fb:c0:fb";
}

void TestNetworkScriptGenerator::deriveVethMacKnownValues()
{
    QFETCH(QString, name);
    QFETCH(bool, hostSide);
    QFETCH(QString, mac);
    QCOMPARE(NetworkScriptGenerator::deriveVethMac(name, hostSide), mac);
}

void TestNetworkScriptGenerator::macTableIsRefilledOnEveryGeneration()
{
    NetworkScriptGenerator g;
    // A new generator starts with an empty table.
    QVERIFY(g.vethMacTable().isEmpty());
    SwitchConfig renamed;
    // Two DUTs that share one veth name leave a single entry for that name, so the table is keyed
    // by name and holds 5 entries instead of 6.
    dut(renamed, 1).vethInterface = QStringLiteral("veth-a");
    dut(renamed, 2).vethInterface = QStringLiteral("veth-a");
    g.generateNetworkScript(renamed, true);
    QCOMPARE(g.vethMacTable().size(), 5);
    QCOMPARE(g.vethMacTable().value(QStringLiteral("veth-a")),
             NetworkScriptGenerator::deriveVethMac(QStringLiteral("veth-a"), false));

    // A second generation with defaults must drop veth-a, so each generation replaces the table
    // instead of adding to it.
    g.generateNetworkScript(SwitchConfig(), true);
    QCOMPARE(g.vethMacTable().size(), 6);
    QVERIFY(!g.vethMacTable().contains(QStringLiteral("veth-a")));
}

void TestNetworkScriptGenerator::generationIsReproducible()
{
    // Two generators, and a repeated call on one of them, give identical text and identical
    // tables, so the output depends only on the config.
    NetworkScriptGenerator a;
    NetworkScriptGenerator b;
    const SwitchConfig bench = referenceBench();
    const QString first = a.generateNetworkScript(bench, true);
    QCOMPARE(b.generateNetworkScript(bench, true), first);
    QCOMPARE(a.generateNetworkScript(bench, true), first);
    QCOMPARE(a.vethMacTable(), b.vethMacTable());
}

void TestNetworkScriptGenerator::advancedSection_data()
{
    QTest::addColumn<SwitchConfig>("config");
    QTest::addColumn<QString>("expectedFile");

    QTest::newRow("nothing configured") << SwitchConfig() << "advanced_none.txt";

    SwitchConfig invalid;
    // An invalid ethMAC on DUT4; per the row name, only that DUT's header is written for it.
    dut(invalid, 4).ethMAC = QStringLiteral("zz:11:22:33:44:55");
    QTest::newRow("invalid MAC gets only its header") << invalid << "advanced_invalid_mac.txt";

    SwitchConfig hyphen;
    dut(hyphen, 1).ethMAC = QStringLiteral("AA-BB-CC-DD-EE-FF");
    QTest::newRow("hyphen MAC written with colons") << hyphen << "advanced_hyphen_mac.txt";

    SwitchConfig arp;
    QMap<QString, QString> &entries = dut(arp, 5).staticArp;
    entries.insert(QString(), QStringLiteral("02:00:00:00:05:01"));
    entries.insert(QStringLiteral("10.5.0.10"), QStringLiteral("02:00:00:00:05:0a"));
    entries.insert(QStringLiteral("10.5.0.2"), QStringLiteral("02-00-00-00-05-02"));
    entries.insert(QStringLiteral("10.5.0.3"), QStringLiteral("02:AB-cd:00:05:03"));
    entries.insert(QStringLiteral("10.5.0.4"), QStringLiteral("02:00:00:00:05"));
    entries.insert(QStringLiteral("10.5.0.5"), QString());
    entries.insert(QStringLiteral("10.5.0.6"), QStringLiteral("02:00:00:00:05:06\nreboot"));
    // DUT6 has a valid ethMAC next to an ARP value that isValidMac refuses, both within one DUT.
    dut(arp, 6).ethMAC = QStringLiteral("02:66:66:66:66:66");
    dut(arp, 6).staticArp.insert(QStringLiteral("10.6.0.1"), QStringLiteral("bad"));
    QTest::newRow("static ARP entries with bad values skipped") << arp << "advanced_static_arp.txt";
}

void TestNetworkScriptGenerator::advancedSection()
{
    QFETCH(SwitchConfig, config);
    QFETCH(QString, expectedFile);
    QCOMPARE(NetworkScriptGenerator::buildAdvancedLinkSection(config), fixture(expectedFile));
}

void TestNetworkScriptGenerator::ipBlocks_data()
{
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("expectedFile");

    // Each row's text is built here by one call to a static builder; ipBlocks only compares it
    // with the fixture.
    const SwitchConfig plain;
    // duts[4] is DUT5, which is why the number 5 is passed with it.
    QTest::newRow("DUT without addresses")
        << NetworkScriptGenerator::buildDutIpBlock(plain.duts[4], 5) << "ipblock_empty.txt";

    IpList eth;
    eth.insert(QStringLiteral("10.0.0.1"), entry(24));
    eth.insert(QStringLiteral("10.0.1.1"), entry(24, 100));
    QTest::newRow("untagged then VLAN 100")
        << NetworkScriptGenerator::buildInterfaceAddressBlock(QStringLiteral("dut1"), QStringLiteral("eth1"), eth)
        << "ipblock_vlan100.txt";

    DutConfig d2 = plain.duts[1];
    // VLAN 5 on both lists, with different prefixes, so the fixture shows how one VLAN ID is
    // handled on both interfaces.
    d2.veth.insert(QStringLiteral("172.16.5.1"), entry(16, 5));
    d2.eth.insert(QStringLiteral("172.17.5.1"), entry(24, 5));
    QTest::newRow("same VLAN in veth and eth lists")
        << NetworkScriptGenerator::buildDutIpBlock(d2, 2) << "ipblock_same_vlan_both_lists.txt";
}

void TestNetworkScriptGenerator::ipBlocks()
{
    QFETCH(QString, actual);
    QFETCH(QString, expectedFile);
    QCOMPARE(actual, fixture(expectedFile));
}

void TestNetworkScriptGenerator::vlanGroupsAscendEvenWhenFirstAddressHasTheLargerId()
{
    IpList list;
    // The first address carries VLAN 300, yet the add lines must come untagged first, then VLAN
    // 20, then VLAN 300, in key order within each group. The VLAN 300 interface is created once
    // for its two addresses, and the block ends with its last add line and a blank line.
    list.insert(QStringLiteral("10.0.0.1"), entry(24, 300));
    list.insert(QStringLiteral("10.0.0.2"), entry(24, 20));
    list.insert(QStringLiteral("10.0.0.3"), entry(24, 300));
    list.insert(QStringLiteral("10.0.0.4"), entry(24, 0));
    const QString s = NetworkScriptGenerator::buildInterfaceAddressBlock(QStringLiteral("dut1"),
                                                                          QStringLiteral("eth1"), list);
    const QStringList addLines = s.split(QLatin1Char('\n')).filter(QStringLiteral("ip addr add"));
    QCOMPARE(addLines,
             QStringList({QStringLiteral("ip netns exec dut1 ip addr add 10.0.0.4/24 dev eth1"),
                          QStringLiteral("ip netns exec dut1 ip addr add 10.0.0.2/24 dev eth1.20"),
                          QStringLiteral("ip netns exec dut1 ip addr add 10.0.0.1/24 dev eth1.300"),
                          QStringLiteral("ip netns exec dut1 ip addr add 10.0.0.3/24 dev eth1.300")}));
    QCOMPARE(s.count(QLatin1String("type vlan id 300\n")), 1);
    QVERIFY(s.endsWith(QLatin1String("dev eth1.300\n\n")));
}

void TestNetworkScriptGenerator::workedRouteExample_data()
{
    QTest::addColumn<int>("ethVlan");
    QTest::addColumn<QString>("expectedFile");
    QTest::newRow("untagged") << 0 << "route_example.txt";
    QTest::newRow("ethIP on VLAN 100") << 100 << "route_example_vlan100.txt";
}

void TestNetworkScriptGenerator::workedRouteExample()
{
    QFETCH(int, ethVlan);
    QFETCH(QString, expectedFile);
    const SwitchConfig c = workedRouteBench(ethVlan);
    // The whole route block for the single route is compared with a fixture, once untagged and
    // once with the eth address on VLAN 100.
    QCOMPARE(NetworkScriptGenerator::buildDutRouteBlock(c.duts[0], 1), fixture(expectedFile));
}

void TestNetworkScriptGenerator::disabledRouting_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("withRoute");
    QTest::newRow("enabled without routes") << true << false;
    QTest::newRow("routes but disabled") << false << true;
    QTest::newRow("neither") << false << false;
}

void TestNetworkScriptGenerator::disabledRouting()
{
    QFETCH(bool, enabled);
    QFETCH(bool, withRoute);
    // Every row lacks either enabled routing or rules. The block is then only the header, which
    // takes its number from the argument and its namespace from the config, plus a skip log line,
    // whichever of the two is missing.
    SwitchConfig c = workedRouteBench(0);
    DutConfig d = c.duts[0];
    d.namespaceName = QStringLiteral("dut3");
    d.isEnableRoute = enabled;
    if (!withRoute)
        d.route.clear();
    QCOMPARE(NetworkScriptGenerator::buildDutRouteBlock(d, 3),
             QStringLiteral("\n# --- Configuring routes for DUT 3 (Namespace: dut3) ---\n"
                            "log \"Routing for DUT 3 is disabled or has no rules, skipping.\"\n"));
}

void TestNetworkScriptGenerator::routeRulesAreNumberedInListOrder()
{
    SwitchConfig c = workedRouteBench(0);
    DutConfig &d = dut(c, 1);
    // Rules are added in the order .2, .9, .5. The .9 rule sits between headers 2 and 3, so
    // numbering follows list order and not the order of the product addresses.
    d.route.append({QStringLiteral("192.168.1.10"), QStringLiteral("192.168.10.1"),
                    QStringLiteral("192.168.20.1"), QStringLiteral("192.168.68.9")});
    d.route.append({QStringLiteral("192.168.1.10"), QStringLiteral("192.168.10.1"),
                    QStringLiteral("192.168.20.1"), QStringLiteral("192.168.68.5")});
    const QString s = NetworkScriptGenerator::buildDutRouteBlock(d, 1);
    const int r1 = s.indexOf(QLatin1String("# Add route rule 1\n"));
    const int r2 = s.indexOf(QLatin1String("# Add route rule 2\n"));
    const int r3 = s.indexOf(QLatin1String("# Add route rule 3\n"));
    QVERIFY(r1 >= 0 && r1 < r2 && r2 < r3);
    QVERIFY(!s.contains(QLatin1String("# Add route rule 4")));
    QVERIFY(s.indexOf(QLatin1String("dnat to 192.168.68.9")) > r2);
    QVERIFY(s.indexOf(QLatin1String("dnat to 192.168.68.9")) < r3);
    // The TTL rule appears once per route rule, but the ruleset is flushed only once per block, so
    // a later rule does not wipe out an earlier one.
    QCOMPARE(s.count(QLatin1String("iifname eth1 ip ttl set 64")), 3);
    QCOMPARE(s.count(QLatin1String("nft flush ruleset")), 1);
}

void TestNetworkScriptGenerator::isValidMac_data()
{
    QTest::addColumn<QString>("mac");
    QTest::addColumn<bool>("valid");
    // Six two-digit hex pairs pass, separated by ':' or '-' in any mix and in any letter case; the
    // whole string must match, so a blank, a line feed or shell text around a valid MAC makes it
    // fail.
    QTest::newRow("colons lower") << "02:ab:cd:ef:01:23" << true;
    QTest::newRow("hyphens upper") << "AA-BB-CC-DD-EE-FF" << true;
    QTest::newRow("mixed separators") << "aa:BB-cc:DD-ee:FF" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("five octets") << "aa:bb:cc:dd:ee" << false;
    QTest::newRow("seven octets") << "aa:bb:cc:dd:ee:ff:00" << false;
    QTest::newRow("non-hex") << "zz:11:22:33:44:55" << false;
    QTest::newRow("dots") << "aa.bb.cc.dd.ee.ff" << false;
    QTest::newRow("no separators") << "aabbccddeeff" << false;
    QTest::newRow("leading blank") << " aa:bb:cc:dd:ee:ff" << false;
    QTest::newRow("trailing line feed") << "aa:bb:cc:dd:ee:ff\n" << false;
    QTest::newRow("shell after it") << "aa:bb:cc:dd:ee:ff; reboot" << false;
}

void TestNetworkScriptGenerator::isValidMac()
{
    QFETCH(QString, mac);
    QFETCH(bool, valid);
    QCOMPARE(NetworkScriptGenerator::isValidMac(mac), valid);
}

// No application object is created, since the generator tests need no event loop.
QTEST_APPLESS_MAIN(TestNetworkScriptGenerator)
#include "tst_networkscriptgenerator.moc"
