/*
 * Checks the generated board autostart files, the host ARP batch, the bridge MAC and the netplan
 * texts, either against fixture files or against exact expected strings. A missing fixture stops
 * the whole run through qFatal instead of failing a single test. The ARP tests get their veth MAC
 * tables by running the network script generator first, because buildArpBatch reads the table that
 * generation fills. Each slot builds its own SwitchConfig, so tests share no state.
 */
#include "autostarttexts.h"
#include "hostarpbatch.h"
#include "logcapture.h"
#include "netplantexts.h"
#include "networkscriptgenerator.h"

#include <QFile>
#include <QRegularExpression>
#include <QtTest>

namespace {

QString fixture(const QString &name)
{
    QFile f(QStringLiteral(KELVARON_TEST_DATA_DIR "/") + name);
    // Comparisons against this text are exact, so the fixture's line endings and trailing newline
    // must match the generator's output byte for byte.
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return QString::fromUtf8(f.readAll());
}

RouteEntry route(const char *veth, const char *product)
{
    // Fields go in the order pc, veth, eth, product; every route here shares the same PC and eth
    // address, so only the veth and product addresses differ between routes.
    return {QStringLiteral("192.168.1.10"), QString::fromLatin1(veth), QStringLiteral("192.168.20.1"),
            QString::fromLatin1(product)};
}

QMap<QString, QString> macTableFor(const SwitchConfig &config)
{
    // The generated script is thrown away; only the MAC table that generation leaves behind is
    // used.
    NetworkScriptGenerator g;
    g.generateNetworkScript(config, false);
    return g.vethMacTable();
}

} // namespace

class TestScriptTexts : public QObject
{
    Q_OBJECT

private slots:
    void rcLocal();
    void rcLocalUnit();
    void arpBatchForTwoDuts();
    void arpBatchWithoutRoutesIsEmpty();
    void arpBatchWithoutMacTableIsEmptyAndLogged();
    void arpBatchSkipsDutsMissingFromTheTable();
    void bridgeMac_data();
    void bridgeMac();
    void netplanConfig();
    void applyScript();
    void applyScriptPathCounts();
};

void TestScriptTexts::rcLocal()
{
    const QString text = buildRcLocal(QStringLiteral("/usr/local/bin/zentak/network_setup.sh"));
    QCOMPARE(text, fixture(QStringLiteral("rc_local.txt")));
    // The script path must appear in the text exactly three times, so a dropped or extra reference
    // fails even if the fixture were regenerated.
    QCOMPARE(text.count(QLatin1String("/usr/local/bin/zentak/network_setup.sh")), 3);
}

void TestScriptTexts::rcLocalUnit()
{
    QCOMPARE(buildRcLocalUnit(), fixture(QStringLiteral("rc_local_service.txt")));
}

void TestScriptTexts::arpBatchForTwoDuts()
{
    SwitchConfig c;
    // Expected layout: every arp -d comes first, then one arp -s per route, each followed by an
    // errorlevel exit; lines are joined with CRLF and have no trailing CRLF.
    c.duts[1].route.append(route("192.168.10.2", "192.168.68.2"));
    c.duts[4].route.append(route("192.168.10.5", "192.168.68.5"));
    c.duts[4].isEnableRoute = false; // every route counts, enabled or not
    const QMap<QString, QString> table = macTableFor(c);

    // DUT ends of veth-dut2 / veth-dut5, worked out with md5sum over name + salt.
    const QStringList expected{
        QStringLiteral("@echo off"),
        QStringLiteral("REM 静默配置ARP条目 - 不显示输出"),
        QString(),
        QStringLiteral("arp -d 192.168.10.2 >nul 2>&1"),
        QStringLiteral("arp -d 192.168.10.5 >nul 2>&1"),
        QStringLiteral("arp -s 192.168.10.2 22-48-b3-04-4a-da >nul 2>&1"),
        QStringLiteral("if errorlevel 1 exit /b 1"),
        QStringLiteral("arp -s 192.168.10.5 22-48-ac-9c-7a-a3 >nul 2>&1"),
        QStringLiteral("if errorlevel 1 exit /b 1"),
        QStringLiteral("exit /b 0"),
    };
    const QString batch = buildArpBatch(table, c);
    QCOMPARE(batch, expected.join(QLatin1String("\r\n")));
    QVERIFY(!batch.endsWith(QLatin1String("\r\n")));
}

void TestScriptTexts::arpBatchWithoutRoutesIsEmpty()
{
    // No routes gives an empty batch and must log nothing, unlike the empty-table case below.
    Common::LogCapture cap;
    const SwitchConfig c;
    QCOMPARE(buildArpBatch(macTableFor(c), c), QString());
    QVERIFY(cap.lines().empty());
}

void TestScriptTexts::arpBatchWithoutMacTableIsEmptyAndLogged()
{
    Common::LogCapture cap;
    SwitchConfig c;
    c.duts[0].route.append(route("192.168.10.1", "192.168.68.2"));
    QCOMPARE(buildArpBatch({}, c), QString());
    // The message must be logged exactly once, even though a route exists.
    QCOMPARE(cap.count(3, "Could not retrieve generated veth-dut MACs."), 1);
}

void TestScriptTexts::arpBatchSkipsDutsMissingFromTheTable()
{
    SwitchConfig c;
    c.duts[0].route.append(route("192.168.10.1", "192.168.68.2"));
    c.duts[2].route.append(route("192.168.10.3", "192.168.68.3"));
    c.duts[2].route.append(route("192.168.10.3", "192.168.68.4"));
    QMap<QString, QString> table = macTableFor(c);
    // With veth-dut3 gone, all three routes still get an arp -d, but only DUT1's route gets an arp
    // -s.
    table.remove(QStringLiteral("veth-dut3"));

    const QStringList lines = buildArpBatch(table, c).split(QStringLiteral("\r\n"));
    QCOMPARE(lines.filter(QStringLiteral("arp -d ")).size(), 3);
    QCOMPARE(lines.filter(QStringLiteral("arp -s ")),
             QStringList{QStringLiteral("arp -s 192.168.10.1 22-48-b9-50-84-ad >nul 2>&1")});

    // Once no routed DUT remains in the table, the whole batch is empty rather than holding only
    // deletes.
    table.remove(QStringLiteral("veth-dut1"));
    QCOMPARE(buildArpBatch(table, c), QString());
}

void TestScriptTexts::bridgeMac_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("mac");
    // Worked out with md5sum over the address text.
    QTest::newRow("192.168.1.160") << "192.168.1.160" << "36:b0:02:f1:6d:21";
}

void TestScriptTexts::bridgeMac()
{
    QFETCH(QString, address);
    QFETCH(QString, mac);
    QCOMPARE(deriveBridgeMac(address), mac);
    // Every derived MAC must start with 36:b0, followed by four lowercase hex bytes.
    const QRegularExpression shape(QStringLiteral("\\A36:b0(:[0-9a-f]{2}){4}\\z"));
    for (const char *other : {"10.0.0.1", "192.168.1.120", "255.255.255.255"})
        QVERIFY(shape.match(deriveBridgeMac(QString::fromLatin1(other))).hasMatch());
    QVERIFY(deriveBridgeMac(QStringLiteral("10.0.0.1")) != deriveBridgeMac(QStringLiteral("10.0.0.2")));
}

void TestScriptTexts::netplanConfig()
{
    QCOMPARE(buildNetplanConfig(QStringLiteral("192.168.1.160")),
             fixture(QStringLiteral("netplan_192.168.1.160.yaml")));
}

void TestScriptTexts::applyScript()
{
    QCOMPARE(buildApplyScript(QStringLiteral("192.168.1.160")),
             fixture(QStringLiteral("apply_network_192.168.1.160.sh")));
}

void TestScriptTexts::applyScriptPathCounts()
{
    const QString s = buildApplyScript(QStringLiteral("10.1.2.3"));
    // These counts pin how often each path occurs, so dropping or adding a copy or backup step
    // changes a count and fails.
    QCOMPARE(s.count(QLatin1String("/tmp/01-netcfg.yaml")), 4);
    QCOMPARE(s.count(QLatin1String("/etc/netplan/01-netcfg.yaml")), 10);
    QCOMPARE(s.count(QLatin1String("/etc/netplan/01-netcfg.yaml.bak")), 3);
    QCOMPARE(s.count(QLatin1String("FLAG:Apply")), 1);
    QVERIFY(s.contains(QLatin1String("        - 10.1.2.3/24\n")));
    // The macaddress line must carry the same value that deriveBridgeMac gives for the address.
    QVERIFY(s.contains(QStringLiteral("      macaddress: %1\n").arg(deriveBridgeMac(QStringLiteral("10.1.2.3")))));
}

QTEST_APPLESS_MAIN(TestScriptTexts)
#include "tst_scripttexts.moc"
