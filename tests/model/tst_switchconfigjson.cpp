/*
 * Tests the JSON form of SwitchConfig through KelvaronSettings::switchConfigToJson and
 * switchConfigFromJson, and through SwitchConfigJson::toJson and toText. Round trips must keep
 * every field, the text must match a fixture byte for byte, and empty optional members must be
 * left out. Most cases feed malformed JSON through read() and check how the reader repairs it.
 * Members of the wrong type read as defaults, numbers are cut to their field width, invalid routes
 * are dropped with a logged warning, and per-DUT names never come from the file.
 */
#include "kelvaronsettings.h"
#include "logcapture.h"
#include "switchconfigjson.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

// Lets SwitchConfig be a QTest data column for memberTypes.
Q_DECLARE_METATYPE(SwitchConfig)

namespace {

// The folder comes from the KELVARON_TEST_DATA_DIR macro; a missing fixture aborts the whole run
// with qFatal rather than failing one test.
QByteArray fixture(const char *name)
{
    QFile file(QStringLiteral(KELVARON_TEST_DATA_DIR "/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", name);
    return file.readAll();
}

// Text that is not a JSON object yields an empty QJsonObject here, so malformed input reads like
// {}.
SwitchConfig read(const QByteArray &json)
{
    return KelvaronSettings::instance()->switchConfigFromJson(QJsonDocument::fromJson(json).object());
}

// The widths follow the fields: 16 bits for VLAN and port, 8 bits for subnet size.
IpEntry entry(std::uint16_t vlan, std::uint16_t port, std::uint8_t subnet)
{
    IpEntry e;
    e.vlanID = vlan;
    e.ipPort = port;
    e.subnetSize = subnet;
    return e;
}

RouteEntry route(const char *pc, const char *veth, const char *eth, const char *product)
{
    return RouteEntry{pc, veth, eth, product};
}

SwitchConfig defaults()
{
    return KelvaronSettings::instance()->defaultSwitchConfig();
}

} // namespace

// The JSON form of a test bench: what is written, and how the reader repairs
// whatever a file brings in.
class TestSwitchConfigJson : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // No INI in this test's own working directory: the default switch IP.
        QVERIFY(QDir(QStringLiteral("config")).removeRecursively());
        QCOMPARE(KelvaronSettings::instance()->ip, QStringLiteral("192.168.1.120"));
    }

    // The host entries take the widest values, VLAN 4094 and port 65535. DUT 2 fills every
    // optional member, so no field escapes the comparison with operator==.
    void roundTripKeepsEveryField()
    {
        SwitchConfig config = defaults();
        config.ip = QStringLiteral("10.0.0.9");
        config.pc.insert(QStringLiteral("192.168.1.2"), entry(4094, 65535, 16));
        config.pc.insert(QStringLiteral("192.168.1.10"), entry(0, 1, 24));
        DutConfig &dut = config.duts[2];
        dut.isEnableRoute = true;
        dut.ethMAC = QStringLiteral("02:00:00:00:00:03");
        dut.staticArp.insert(QStringLiteral("192.168.68.3"), QStringLiteral("00:11:22:33:44:55"));
        dut.staticArp.insert(QStringLiteral("192.168.68.30"), QStringLiteral("00:11:22:33:44:66"));
        dut.veth.insert(QStringLiteral("192.168.10.3"), entry(12, 8080, 24));
        dut.eth.insert(QStringLiteral("192.168.20.3"), entry(0, 0, 16));
        dut.product.insert(QStringLiteral("192.168.68.3"), entry(300, 0, 24));
        dut.product.insert(QStringLiteral("192.168.68.30"), entry(301, 2, 24));
        // The user's route order is kept, not sorted.
        dut.route << route("192.168.1.2", "192.168.10.3", "192.168.20.3", "192.168.68.30")
                  << route("192.168.1.10", "192.168.10.3", "192.168.20.3", "192.168.68.3");
        config.duts[5].ethMAC = QStringLiteral("02:00:00:00:00:06");

        KelvaronSettings *s = KelvaronSettings::instance();
        // Writing and then reading must return an equal record.
        const SwitchConfig back = s->switchConfigFromJson(s->switchConfigToJson(config));
        QCOMPARE(back.ip, config.ip);
        QCOMPARE(back.pc.value(QStringLiteral("192.168.1.2")).ipPort, std::uint16_t(65535));
        QCOMPARE(back.duts[2].veth.value(QStringLiteral("192.168.10.3")).ipPort, std::uint16_t(8080));
        QCOMPARE(back.duts[2].route, config.duts[2].route);
        QVERIFY(back == config);
    }

    void textFormIsByteExact()
    {
        // The fixture is written by hand in the expected form: four-space
        // indent, members in ascending key order, empty "ethMAC"/"staticArp"
        // left out, empty lists as {} and [].
        const QByteArray expected = fixture("canonical.json");
        const SwitchConfig config = read(expected);
        QCOMPARE(config.duts[0].route.size(), 1);
        QCOMPARE(config.duts[0].veth.value(QStringLiteral("192.168.10.2")).ipPort, std::uint16_t(8080));
        // The text written from the parsed record must equal the fixture bytes.
        QCOMPARE(SwitchConfigJson::toText(config), expected);
    }

    // With the defaults, the top level has just duts, ip and pc. Each of the six DUT objects has
    // five keys, none of them ethMAC, staticArp or a name. QJsonObject::keys() comes back sorted,
    // hence the alphabetical lists.
    void emptyOptionalKeysAreLeftOut()
    {
        SwitchConfig config = defaults();
        const QJsonObject object = KelvaronSettings::instance()->switchConfigToJson(config);
        QCOMPARE(object.keys(), QStringList({"duts", "ip", "pc"}));
        QVERIFY(object.value("pc").toObject().isEmpty());
        const QJsonArray duts = object.value("duts").toArray();
        QCOMPARE(duts.size(), 6);
        for (const QJsonValue &dut : duts) {
            const QJsonObject d = dut.toObject();
            QCOMPARE(d.keys(), QStringList({"eth", "isEnableRoute", "product", "route", "veth"}));
            QVERIFY(d.value("veth").isObject() && d.value("veth").toObject().isEmpty());
            QVERIFY(d.value("route").isArray() && d.value("route").toArray().isEmpty());
        }
    }

    // The fixture yields exactly two warnings, one for a duplicate route and one for a route with
    // an empty address, and nothing else is logged. DUT 0 keeps one route and its flag, while DUTs
    // 1 and 2 lose the flag through an empty or a missing route list.
    void readerRepairs()
    {
        Common::LogCapture capture;
        const SwitchConfig config = read(fixture("repairs.json"));

        QCOMPARE(config.ip, QStringLiteral("10.20.30.40"));
        QCOMPARE(config.pc.value(QStringLiteral("192.168.1.2")), entry(5, 7, 16));
        QCOMPARE(capture.count(2, "Route combination cannot be duplicated"), 1);
        QCOMPARE(capture.count(2, "Route IP addresses cannot be empty"), 1);
        QCOMPARE(capture.lines().size(), 2ul);

        QCOMPARE(config.duts[0].route.size(), 1);
        QVERIFY(config.duts[0].isEnableRoute);
        QVERIFY2(!config.duts[1].isEnableRoute, "an empty route list clears the flag");
        QVERIFY2(!config.duts[2].isEnableRoute, "a missing route list clears the flag");
        QVERIFY(config.duts[1].ethMAC.isEmpty() && config.duts[1].staticArp.isEmpty());
        // A slot that is not an object, and members of the wrong kind, read
        // as empty.
        QVERIFY(config.duts[3] == defaults().duts[3]);
        QVERIFY(config.duts[4] == defaults().duts[4]);
        QVERIFY(config.duts[5] == defaults().duts[5]);
    }

    // The name fields come from the DUT position, whatever the file says: dut1, veth-dut1 and eth1
    // for the first DUT. toJson does not write them.
    void namesAreNeverRead()
    {
        const SwitchConfig config = read(R"({"duts": [{"namespaceName": "x; reboot",
            "vethInterface": "v", "ethInterface": "e"}, {}]})");
        QCOMPARE(config.duts[0].namespaceName, QStringLiteral("dut1"));
        QCOMPARE(config.duts[0].vethInterface, QStringLiteral("veth-dut1"));
        QCOMPARE(config.duts[0].ethInterface, QStringLiteral("eth1"));
        QCOMPARE(config.duts[1].namespaceName, QStringLiteral("dut2"));
        const QJsonObject written = SwitchConfigJson::toJson(config).value("duts").toArray().at(0).toObject();
        QVERIFY(!written.contains("namespaceName"));
    }

    // Lengths below, at and above the six DUTs.
    void dutsArrayLength_data()
    {
        QTest::addColumn<int>("elements");
        QTest::newRow("empty") << 0;
        QTest::newRow("two") << 2;
        QTest::newRow("six") << 6;
        QTest::newRow("eight") << 8;
    }

    // DUTs past the array's end keep an empty MAC, elements past the sixth are ignored, and DUT i
    // is named dut<i+1> in every case. The MAC is padded to two digits; for example, i = 0 gives
    // 02:00:00:00:00:01.
    void dutsArrayLength()
    {
        QFETCH(int, elements);
        QJsonArray duts;
        for (int i = 0; i < elements; ++i)
            duts.append(QJsonObject{{"ethMAC", QStringLiteral("02:00:00:00:00:%1").arg(i + 1, 2, 10, QLatin1Char('0'))}});
        const SwitchConfig config =
            KelvaronSettings::instance()->switchConfigFromJson(QJsonObject{{"duts", duts}});
        for (int i = 0; i < DUT_COUNT; ++i) {
            const DutConfig &dut = config.duts[static_cast<std::size_t>(i)];
            const QString expected =
                i < elements ? QStringLiteral("02:00:00:00:00:%1").arg(i + 1, 2, 10, QLatin1Char('0')) : QString();
            QCOMPARE(dut.ethMAC, expected);
            QCOMPARE(dut.namespaceName, QStringLiteral("dut%1").arg(i + 1));
        }
    }

    // Integers wrap to the field width: 70000 becomes 4464, port 65536 becomes 0, 300 becomes 44,
    // and -1, -2, -8 become 65535, 65534, 248. Non-whole numbers and non-numbers fall back to the
    // defaults 0, 0 and 24, while whole doubles such as 2e3 are taken. 9007199254740993 gives 1,
    // its exact low bits; rounding through a double to 2^53 would give 0. Values past 64 bits,
    // such as 1e20 or 2^64 + 1, give 0, even for subnet size, whose default is 24.
    void numbersInFieldWidth_data()
    {
        QTest::addColumn<QByteArray>("entryJson");
        QTest::addColumn<int>("vlanID");
        QTest::addColumn<int>("ipPort");
        QTest::addColumn<int>("subnetSize");
        QTest::newRow("all missing") << QByteArray("{}") << 0 << 0 << 24;
        QTest::newRow("plain") << QByteArray(R"({"vlanID": 100, "ipPort": 22, "subnetSize": 16})") << 100 << 22 << 16;
        QTest::newRow("past the width") << QByteArray(R"({"vlanID": 70000, "ipPort": 65536, "subnetSize": 300})")
                                        << (70000 & 0xFFFF) << 0 << (300 & 0xFF);
        QTest::newRow("negative") << QByteArray(R"({"vlanID": -1, "ipPort": -2, "subnetSize": -8})")
                                  << 65535 << 65534 << 248;
        QTest::newRow("fractions") << QByteArray(R"({"vlanID": 1.5, "ipPort": 2.25, "subnetSize": 24.5})")
                                   << 0 << 0 << 24;
        QTest::newRow("whole doubles") << QByteArray(R"({"vlanID": 10.0, "ipPort": 2e3, "subnetSize": 1.6e1})")
                                       << 10 << 2000 << 16;
        QTest::newRow("past 2^53") << QByteArray(R"({"vlanID": 9007199254740993, "subnetSize": 9007199254740993})")
                                   << 1 << 0 << 1;
        // -2^63 has all-zero low bits and 2^63 - 1 all-one low bits, giving 0 and 65535.
        QTest::newRow("64-bit extremes")
            << QByteArray(R"({"vlanID": -9223372036854775808, "ipPort": 9223372036854775807})") << 0 << 65535 << 24;
        QTest::newRow("past 64 bits") << QByteArray(R"({"vlanID": 1e20, "ipPort": 18446744073709551617, "subnetSize": 1e300})")
                                      << 0 << 0 << 0;
        // -65537 wraps to 65535 like smaller negatives, while -1e20, past 64 bits, gives 0.
        QTest::newRow("huge negative") << QByteArray(R"({"vlanID": -1e20, "ipPort": -65537})") << 0 << 65535 << 24;
        QTest::newRow("wrong types") << QByteArray(R"({"vlanID": "5", "ipPort": true, "subnetSize": null})")
                                     << 0 << 0 << 24;
        QTest::newRow("objects and arrays") << QByteArray(R"({"vlanID": {}, "ipPort": [1], "subnetSize": [24]})")
                                            << 0 << 0 << 24;
        // An entry that is not an object still adds its address, with all three defaults.
        QTest::newRow("entry is a number") << QByteArray("5") << 0 << 0 << 24;
        QTest::newRow("entry is a string") << QByteArray(R"("vlan 5")") << 0 << 0 << 24;
        QTest::newRow("entry is an array") << QByteArray("[100, 0, 16]") << 0 << 0 << 24;
        QTest::newRow("entry is null") << QByteArray("null") << 0 << 0 << 24;
    }

    // The same entry text goes into the host list and DUT 0's veth list, so one row checks both
    // readers; each list must keep its single address.
    void numbersInFieldWidth()
    {
        QFETCH(QByteArray, entryJson);
        QFETCH(int, vlanID);
        QFETCH(int, ipPort);
        QFETCH(int, subnetSize);
        const QByteArray json = R"({"pc": {"192.168.1.2": )" + entryJson + "}, \"duts\": [{\"veth\": {\"192.168.10.2\": "
            + entryJson + "}}]}";
        // Checks that the row is valid JSON, since read() would treat invalid text as an empty
        // object and the default-valued rows would still pass.
        QVERIFY(!QJsonDocument::fromJson(json).isNull());
        const SwitchConfig config = read(json);
        for (const IpList &list : {config.pc, config.duts[0].veth}) {
            QCOMPARE(list.size(), 1);
            const IpEntry e = list.first();
            QCOMPARE(int(e.vlanID), vlanID);
            QCOMPARE(int(e.ipPort), ipPort);
            QCOMPARE(int(e.subnetSize), subnetSize);
        }
    }

    // Each row reads one malformed shape and expects the defaults, changed where noted, plus a
    // count of empty-address route warnings.
    void memberTypes_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<SwitchConfig>("expected");
        QTest::addColumn<int>("emptyRouteWarnings");

        const SwitchConfig base = defaults();
        SwitchConfig noIp = base;
        noIp.ip.clear();
        // A switch IP of the wrong type reads as an empty string, not as the default IP.
        QTest::newRow("ip number") << QByteArray(R"({"ip": 5})") << noIp << 0;
        QTest::newRow("ip null") << QByteArray(R"({"ip": null})") << noIp << 0;
        QTest::newRow("ip object") << QByteArray(R"({"ip": {"a": 1}})") << noIp << 0;
        QTest::newRow("empty object") << QByteArray("{}") << base << 0;
        QTest::newRow("unknown members") << QByteArray(R"({"version": 3, "ips": []})") << base << 0;
        QTest::newRow("pc array") << QByteArray(R"({"pc": ["192.168.1.2"]})") << base << 0;
        QTest::newRow("pc string") << QByteArray(R"({"pc": "192.168.1.2"})") << base << 0;
        QTest::newRow("duts object") << QByteArray(R"({"duts": {"0": {"isEnableRoute": true}}})") << base << 0;
        QTest::newRow("duts string") << QByteArray(R"({"duts": "dut1"})") << base << 0;
        QTest::newRow("duts of numbers") << QByteArray(R"({"duts": [1, 2, 3, 4, 5, 6, 7]})") << base << 0;
        QTest::newRow("duts of nulls") << QByteArray(R"({"duts": [null, [], true]})") << base << 0;

        // A non-boolean isEnableRoute reads as false, but the valid route is kept.
        SwitchConfig flagOnly = base;
        flagOnly.duts[0].route << route("a", "b", "c", "d");
        QTest::newRow("isEnableRoute not a boolean")
            << QByteArray(R"({"duts": [{"isEnableRoute": "yes",
                 "route": [{"pcIP": "a", "vethIP": "b", "ethIP": "c", "productIP": "d"}]}]})")
            << flagOnly << 0;
        QTest::newRow("ethMAC number") << QByteArray(R"({"duts": [{"ethMAC": 12}]})") << base << 0;
        QTest::newRow("staticArp array") << QByteArray(R"({"duts": [{"staticArp": ["1.2.3.4"]}]})") << base << 0;

        SwitchConfig arp = base;
        arp.duts[0].staticArp.insert(QStringLiteral("1.1.1.1"), QStringLiteral("00:00:00:00:00:01"));
        // Only string values are kept in staticArp; entries of other types are dropped.
        QTest::newRow("staticArp values of other types")
            << QByteArray(R"({"duts": [{"staticArp": {"1.1.1.1": "00:00:00:00:00:01",
                 "2.2.2.2": 5, "3.3.3.3": null, "4.4.4.4": {"mac": "x"}}}]})")
            << arp << 0;
        QTest::newRow("veth list of the wrong kind")
            << QByteArray(R"({"duts": [{"veth": [1], "eth": true, "product": 3}]})") << base << 0;
        QTest::newRow("route object") << QByteArray(R"({"duts": [{"route": {"pcIP": "a"}}]})") << base << 0;
        // Each of the four non-object elements is dropped with its own warning.
        QTest::newRow("route elements not objects")
            << QByteArray(R"({"duts": [{"route": [1, "a->b->c->d", null, []]}]})") << base << 4;
        QTest::newRow("route members not strings")
            << QByteArray(R"({"duts": [{"route": [{"pcIP": 1, "vethIP": "b", "ethIP": "c", "productIP": "d"}]}]})")
            << base << 1;
        // A route missing productIP is dropped, and with no route left the flag is off despite
        // true in the file.
        QTest::newRow("route member missing")
            << QByteArray(R"({"duts": [{"isEnableRoute": true, "route": [{"pcIP": "a", "vethIP": "b", "ethIP": "c"}]}]})")
            << base << 1;
    }

    void memberTypes()
    {
        QFETCH(QByteArray, json);
        QFETCH(SwitchConfig, expected);
        QFETCH(int, emptyRouteWarnings);
        QVERIFY(!QJsonDocument::fromJson(json).isNull());
        Common::LogCapture capture;
        const SwitchConfig config = read(json);
        QCOMPARE(capture.count(2, "Route IP addresses cannot be empty"), emptyRouteWarnings);
        // Comparing the texts first shows a readable difference when a row fails, which the ==
        // check alone would not.
        QCOMPARE(SwitchConfigJson::toText(config), SwitchConfigJson::toText(expected));
        QVERIFY(config == expected);
    }
};

// No boxes are shown here, so the GUI-less test main is enough.
QTEST_GUILESS_MAIN(TestSwitchConfigJson)
#include "tst_switchconfigjson.moc"
