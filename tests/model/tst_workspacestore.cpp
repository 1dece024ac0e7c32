/*
 * Tests WorkspaceStore's save and load of a list of SwitchConfig benches as one JSON file. Saving
 * is checked for the header values, one entry per bench built from switchConfigToJson with its tab
 * index and name, a level-1 log line, and refusals that log one level-3 line. A failed write must
 * also leave the earlier file byte for byte. Loading is checked for skipping unusable entries with
 * level-2 warnings, for falling back to one default config when no bench survives, and for leaving
 * the caller's list untouched when the file can't be opened or parsed.
 */
#include "atomicity.h"
#include "kelvaronsettings.h"
#include "logcapture.h"
#include "testfiles.h"
#include "workspacestore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

namespace {

// Starts from the settings' default config and changes only the ip, so a bench differs from the
// default just in that field unless a test edits more.
SwitchConfig bench(const char *ip)
{
    SwitchConfig config = KelvaronSettings::instance()->defaultSwitchConfig();
    config.ip = QLatin1String(ip);
    return config;
}

// Gives each bench a different shape: the second gets a pc entry and the third a MAC and veth
// address at duts[3]. A save that dropped nested maps or reordered benches then fails the
// comparisons.
QList<SwitchConfig> threeBenches()
{
    QList<SwitchConfig> configs{bench("192.168.1.121"), bench("192.168.1.122"), bench("192.168.1.123")};
    configs[1].pc.insert(QStringLiteral("192.168.1.7"), IpEntry());
    configs[2].duts[3].ethMAC = QStringLiteral("02:00:00:00:00:04");
    configs[2].duts[3].veth.insert(QStringLiteral("192.168.10.4"), IpEntry());
    return configs;
}

} // namespace

// Workspace files: every tab of the main window in one file.
class TestWorkspaceStore : public QObject
{
    Q_OBJECT

private slots:
    // removeRecursively returns true when the folder is already absent, so this fails only if a
    // leftover folder can't be deleted.
    void initTestCase() { QVERIFY(QDir(QStringLiteral("config")).removeRecursively()); }

    void saveWritesBenchesInTabOrder()
    {
        // After the next line neither folder exists, so the save must create the parent
        // directories itself.
        const QString path = QStringLiteral("out/nested/workspace.json");
        QVERIFY(QDir(QStringLiteral("out")).removeRecursively());
        const QList<SwitchConfig> configs = threeBenches();

        Common::LogCapture capture;
        // The window is widened by a second each way because saveTime carries whole seconds only,
        // as the pattern below requires.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        QVERIFY(WorkspaceStore().save(path, configs));
        const QDateTime after = QDateTime::currentDateTime().addSecs(1);
        QVERIFY(capture.contains(1, "Workspace config saved to: out/nested/workspace.json"));

        const QByteArray text = readFile(path);
        const QJsonObject root = QJsonDocument::fromJson(text).object();
        // QJsonObject keeps keys sorted, so this checks the exact set of five keys, not their
        // order in the file.
        QCOMPARE(root.keys(),
                 QStringList({"fileVersion", "formatName", "saveTime", "testBenchCount", "testBenches"}));
        QCOMPARE(root.value("fileVersion").toString(), QStringLiteral("1.0"));
        QCOMPARE(root.value("formatName").toString(), QStringLiteral("Kelvaron Config File"));
        QCOMPARE(root.value("testBenchCount").toInt(-1), 3);

        const QString saveTime = root.value("saveTime").toString();
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d$"))
                     .match(saveTime)
                     .hasMatch(),
                 qPrintable(saveTime));
        const QDateTime saved = QDateTime::fromString(saveTime, Qt::ISODate);
        // Dropping before's milliseconds lets a time truncated to the second pass: before
        // 10:00:04.700 becomes 10:00:04.000, which a saveTime of 10:00:04 still meets.
        QVERIFY(saved >= before.addMSecs(-before.time().msec()) && saved <= after);

        const QJsonArray benches = root.value("testBenches").toArray();
        QCOMPARE(benches.size(), 3);
        for (int i = 0; i < 3; ++i) {
            const QJsonObject entry = benches.at(i).toObject();
            QCOMPARE(entry.keys(), QStringList({"switchConfig", "tabIndex", "tabName"}));
            QCOMPARE(entry.value("tabIndex").toInt(-1), i);
            // The name comes from position: index 0 is numbered 1 and index 2 is numbered 3.
            QCOMPARE(entry.value("tabName").toString(), QStringLiteral("测试台%1").arg(i + 1));
            QCOMPARE(entry.value("switchConfig").toObject(),
                     KelvaronSettings::instance()->switchConfigToJson(configs.at(i)));
        }
        // Indented text form, like the switch-configuration files.
        QVERIFY(text.startsWith("{\n    \"fileVersion\": \"1.0\",\n"));
        QVERIFY(text.contains("\"tabName\": \"\xe6\xb5\x8b\xe8\xaf\x95\xe5\x8f\xb0" "1\""));
    }

    // SwitchConfig's operator== compares whole configs, so every field, nested maps included, must
    // survive the round trip.
    void saveThenLoadGivesTheSameBenches()
    {
        const QList<SwitchConfig> configs = threeBenches();
        QVERIFY(WorkspaceStore().save(QStringLiteral("roundtrip.json"), configs));
        QList<SwitchConfig> loaded;
        QVERIFY(WorkspaceStore().load(QStringLiteral("roundtrip.json"), loaded));
        QCOMPARE(loaded.size(), 3);
        for (int i = 0; i < 3; ++i)
            QVERIFY2(loaded.at(i) == configs.at(i), qPrintable(QString::number(i)));
    }

    // Each row must fail with exactly one level-3 line. blocker is a plain file, so nothing can be
    // created beneath it, and folder.json is a directory, so it can't be opened as a file.
    void saveRefusals_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("benches");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty path") << QString() << 1 << "Save workspace config failed: file path is empty";
        QTest::newRow("no benches") << "none.json" << 0 << "Save workspace config failed: no test bench data";
        QTest::newRow("folder is a file") << "blocker/ws.json" << 1 << "Cannot create file blocker/ws.json";
        QTest::newRow("target is a folder") << "folder.json" << 1 << "Cannot create file folder.json";
    }

    void saveRefusals()
    {
        QFETCH(QString, path);
        QFETCH(int, benches);
        QFETCH(QString, message);
        writeFile(QStringLiteral("blocker"), "x");
        QVERIFY(QDir().mkpath(QStringLiteral("folder.json")));

        QList<SwitchConfig> configs;
        for (int i = 0; i < benches; ++i)
            configs << bench("192.168.1.120");
        Common::LogCapture capture;
        QVERIFY(!WorkspaceStore().save(path, configs));
        QCOMPARE(capture.lines().size(), 1ul);
        QCOMPARE(capture.lines().front().level, 3);
        QCOMPARE(QString::fromStdString(capture.lines().front().text), message);
        // The refused save with no benches must not leave an empty file behind.
        QVERIFY(!QFile::exists(QStringLiteral("none.json")));
        QCOMPARE(readFile(QStringLiteral("blocker")), QByteArray("x"));
    }

    void failedSaveLeavesPreviousWorkspaceWhole()
    {
        const QString path = QStringLiteral("kept.json");
        QVERIFY(WorkspaceStore().save(path, {bench("192.168.1.120")}));
        const QByteArray before = readFile(path);

        Common::LogCapture capture;
        bool saved = true;
        {
            // The new text is cut off half-way, as on a full disk.
            FileSizeCap cap(static_cast<rlim_t>(before.size() / 2));
            QVERIFY(cap.active());
            saved = WorkspaceStore().save(path, threeBenches());
        }
        QVERIFY(!saved);
        QVERIFY(capture.contains(3, "Failed to write file: kept.json"));
        // The earlier content must still be whole, so the failed save must not truncate the target
        // in place.
        QCOMPARE(readFile(path), before);
    }

    void loadSkipsUnusableEntries()
    {
        const QString path = fixturePath("workspace_skips.json");
        Common::LogCapture capture;
        // Two entries go in and one comes out, so load replaces the caller's list instead of
        // appending to it.
        QList<SwitchConfig> configs{bench("1.1.1.1"), bench("2.2.2.2")};
        QVERIFY(WorkspaceStore().load(path, configs));
        QCOMPARE(configs.size(), 1);
        QCOMPARE(configs.first().ip, QStringLiteral("192.168.1.130"));
        // The fixture holds one entry that isn't an object and one without switchConfig. Each is
        // warned about once, and the fallback default is not used.
        QCOMPARE(capture.count(2, "Skip invalid test bench entry: not an object"), 1);
        QCOMPARE(capture.count(2, "Skip test bench entry: missing switchConfig"), 1);
        QVERIFY(capture.contains(1, "Loaded 1 test benches from JSON"));
        QVERIFY(capture.contains(1, "Workspace config loaded from: " + path.toStdString()));
        QVERIFY(!capture.contains(2, "No valid test benches loaded, creating default one"));
    }

    // The fixture's stored tab names don't decide the result; array position alone gives the
    // order.
    void loadTakesPositionNotStoredNames()
    {
        QList<SwitchConfig> configs;
        QVERIFY(WorkspaceStore().load(fixturePath("workspace.json"), configs));
        QCOMPARE(configs.size(), 2);
        QCOMPARE(configs.at(0).ip, QStringLiteral("192.168.1.121"));
        QCOMPARE(configs.at(1).ip, QStringLiteral("192.168.1.122"));
    }

    // missingArray says whether the level-3 "missing testBenches array" line is expected. An array
    // root counts as missing even though its element has a switchConfig.
    void loadWithoutUsableBenches_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("missingArray");
        QTest::newRow("root is an array") << QByteArray("[{\"switchConfig\": {}}]") << true;
        QTest::newRow("no testBenches") << QByteArray("{\"formatName\": \"Kelvaron Config File\"}") << true;
        QTest::newRow("testBenches not an array") << QByteArray("{\"testBenches\": {\"0\": {}}}") << true;
        QTest::newRow("empty testBenches") << QByteArray("{\"testBenches\": []}") << false;
        // null, a string and a numeric switchConfig are all skipped, leaving no bench, as with an
        // empty array.
        QTest::newRow("only unusable entries")
            << QByteArray(R"({"testBenches": [null, "x", {"switchConfig": 3}]})") << false;
    }

    // Even with nothing usable, load returns true and leaves exactly one default config.
    void loadWithoutUsableBenches()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, missingArray);
        writeFile(QStringLiteral("nobench.json"), content);

        Common::LogCapture capture;
        QList<SwitchConfig> configs{bench("1.1.1.1"), bench("2.2.2.2")};
        QVERIFY(WorkspaceStore().load(QStringLiteral("nobench.json"), configs));
        QCOMPARE(configs.size(), 1);
        QVERIFY(configs.first() == KelvaronSettings::instance()->defaultSwitchConfig());
        QCOMPARE(capture.contains(3, "Invalid JSON structure: missing testBenches array"), missingArray);
        QVERIFY(capture.contains(2, "No valid test benches loaded, creating default one"));
        QVERIFY(capture.contains(1, "Workspace config loaded from: nobench.json"));
    }

    // QByteArray() is null, so no file is written for those rows. The empty-file row uses
    // QByteArray(""), which is not null, so a zero-byte file is written and fails to parse.
    void loadFailuresKeepCallersList_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty path") << QString() << QByteArray() << "Load workspace config failed: file path is empty";
        QTest::newRow("missing file") << "missing.json" << QByteArray() << "Cannot open file missing.json";
        QTest::newRow("parse error") << "broken.json" << QByteArray("{\"testBenches\": [")
                                     << "JSON parse error in file broken.json: unterminated array";
        QTest::newRow("empty file") << "empty.json" << QByteArray("") << "JSON parse error in file empty.json: illegal value";
    }

    // Every failure returns false, logs exactly one level-3 line and leaves configs equal to
    // original.
    void loadFailuresKeepCallersList()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        if (!content.isNull())
            writeFile(path, content);

        Common::LogCapture capture;
        const QList<SwitchConfig> original{bench("1.1.1.1"), bench("2.2.2.2")};
        QList<SwitchConfig> configs = original;
        QVERIFY(!WorkspaceStore().load(path, configs));
        QVERIFY(configs == original);
        QCOMPARE(capture.lines().size(), 1ul);
        QCOMPARE(capture.lines().front().level, 3);
        QCOMPARE(QString::fromStdString(capture.lines().front().text), message);
    }
};

QTEST_GUILESS_MAIN(TestWorkspaceStore)
#include "tst_workspacestore.moc"
