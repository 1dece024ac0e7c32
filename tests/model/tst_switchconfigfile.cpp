/*
 * Drives KelvaronSettings::loadSwitchConfigFile and saveSwitchConfigFile against files written
 * into the working directory and against hand-made fixtures. Every load failure must return false,
 * leave the caller's record equal to sentinel(), and log exactly one line, whose level and text
 * Common::LogCapture records. Successful loads replace the whole record, and a workspace file
 * yields its first bench's switch config. Saving reproduces the canonical fixture byte for byte,
 * and a failed save leaves any file or folder at the path unchanged, with no extra files beside
 * it.
 */
#include "atomicity.h"
#include "kelvaronsettings.h"
#include "logcapture.h"
#include "testfiles.h"
#include "switchconfigjson.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

// A record that no file in these tests reads as, to see that failures leave
// the caller's record alone.
SwitchConfig sentinel()
{
    // Starts from the defaults and changes three fields, so any load that touched the record would
    // make it differ. The tests call sentinel() again for the comparison, relying on it returning
    // equal records each time.
    SwitchConfig config = KelvaronSettings::instance()->defaultSwitchConfig();
    config.ip = QStringLiteral("172.16.0.1");
    config.pc.insert(QStringLiteral("172.16.0.2"), IpEntry());
    config.duts[1].ethMAC = QStringLiteral("02:00:00:00:00:02");
    return config;
}

} // namespace

// Import and export of switch-configuration files.
class TestSwitchConfigFile : public QObject
{
    Q_OBJECT

private slots:
    // Removes any config folder in the working directory so settings start from defaults;
    // removeRecursively also returns true when the folder does not exist.
    void initTestCase() { QVERIFY(QDir(QStringLiteral("config")).removeRecursively()); }

    void loadFailures_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("content"); // written to path first unless null
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("message");

        // The empty path logs at level 2; every other failure logs at level 3.
        QTest::newRow("empty path") << QString() << QByteArray() << 2
                                    << "No configuration file selected, loading failed";
        QTest::newRow("missing file") << "no-such-file.json" << QByteArray() << 3
                                      << "Unable to open file: no-such-file.json";
        // "." names a folder, which cannot be opened as a file.
        QTest::newRow("a folder") << "." << QByteArray() << 3 << "Unable to open file: .";
        // QByteArray("") is empty but not null, so unlike the rows above, an empty file is
        // written.
        QTest::newRow("empty file") << "empty.json" << QByteArray("") << 3
                                    << "JSON parse error: illegal value";
        QTest::newRow("unterminated") << "cut.json" << QByteArray("{\"ip\": \"1.2.3.4\", ") << 3
                                      << "JSON parse error: unterminated object";
        QTest::newRow("trailing comma") << "comma.json" << QByteArray("{\"a\":1,}") << 3
                                        << "JSON parse error: object is missing after a comma";
        QTest::newRow("garbage after") << "garbage.json" << QByteArray("{} x") << 3
                                       << "JSON parse error: garbage at the end of the document";
        // The length is passed explicitly because the bytes include a zero, where the C-string
        // constructor would stop.
        QTest::newRow("binary") << "binary.json" << QByteArray("\xff\xfe\x00\x01", 4) << 3
                                << "JSON parse error: illegal value";
        // 100000 opening brackets go past the JSON parser's nesting limit.
        QTest::newRow("too deep") << "deep.json" << QByteArray(100000, '[') << 3
                                  << "JSON parse error: too deeply nested document";
        QTest::newRow("root array") << "array.json" << QByteArray("[{\"ip\": \"1.2.3.4\"}]") << 3
                                    << "Invalid JSON format: root is not an object";
        // An object with a testBenches member is read as a workspace, and an empty bench list
        // fails.
        QTest::newRow("workspace without benches") << "ws-empty.json" << QByteArray("{\"testBenches\": []}")
                                                   << 3 << "No test bench data found in file";
        // The second bench has a switchConfig, yet loading fails, so only the first bench is
        // consulted.
        QTest::newRow("workspace bench without switchConfig")
            << "ws-noconfig.json" << QByteArray(R"({"testBenches": [{"tabName": "x"}, {"switchConfig": {}}]})")
            << 3 << "No switch config found in test bench data";
        QTest::newRow("workspace bench not an object")
            << "ws-number.json" << QByteArray(R"({"testBenches": [7]})") << 3
            << "No switch config found in test bench data";
        QTest::newRow("workspace switchConfig not an object")
            << "ws-string.json" << QByteArray(R"({"testBenches": [{"switchConfig": "192.168.1.5"}]})") << 3
            << "No switch config found in test bench data";
    }

    // lines() returns a standard container, so its size is compared with an unsigned long and its
    // text is converted with fromStdString.
    void loadFailures()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, content);
        QFETCH(int, level);
        QFETCH(QString, message);
        if (!content.isNull())
            writeFile(path, content);

        Common::LogCapture capture;
        SwitchConfig config = sentinel();
        QVERIFY(!KelvaronSettings::instance()->loadSwitchConfigFile(path, config));
        QVERIFY(config == sentinel());
        QCOMPARE(capture.lines().size(), 1ul);
        QCOMPARE(capture.lines().front().level, level);
        QCOMPARE(QString::fromStdString(capture.lines().front().text), message);
    }

    // The fixture's first bench sets the host list to 192.168.1.5. The sentinel's DUT 1 MAC is
    // gone, and nothing is logged.
    void workspaceGivenToImportYieldsFirstBench()
    {
        Common::LogCapture capture;
        SwitchConfig config = sentinel();
        QVERIFY(KelvaronSettings::instance()->loadSwitchConfigFile(fixturePath("workspace.json"), config));
        QCOMPARE(config.ip, QStringLiteral("192.168.1.121"));
        QCOMPARE(config.pc.keys(), QStringList({"192.168.1.5"}));
        QVERIFY(config.duts[1].ethMAC.isEmpty());
        QVERIFY(capture.lines().empty());
    }

    // Nothing of the sentinel survives the load: neither its extra host nor its DUT 1 MAC.
    void loadReplacesWholeRecord()
    {
        SwitchConfig config = sentinel();
        QVERIFY(KelvaronSettings::instance()->loadSwitchConfigFile(fixturePath("canonical.json"), config));
        QCOMPARE(config.ip, QStringLiteral("192.168.1.120"));
        QVERIFY(!config.pc.contains(QStringLiteral("172.16.0.2")));
        QVERIFY(config.duts[1].ethMAC.isEmpty());
        QCOMPARE(config.duts[0].ethMAC, QStringLiteral("02:11:22:33:44:55"));
    }

    // Loading and then saving again must give back the fixture's exact bytes.
    void saveWritesTextForm()
    {
        SwitchConfig config;
        QVERIFY(KelvaronSettings::instance()->loadSwitchConfigFile(fixturePath("canonical.json"), config));
        QVERIFY(KelvaronSettings::instance()->saveSwitchConfigFile(QStringLiteral("export.json"), config));
        QCOMPARE(readFile(QStringLiteral("export.json")), readFile(fixturePath("canonical.json")));
    }

    void saveWithEmptyPath()
    {
        Common::LogCapture capture;
        QVERIFY(!KelvaronSettings::instance()->saveSwitchConfigFile(QString(), sentinel()));
        QVERIFY(capture.contains(2, "No configuration file selected, saving failed"));
    }

    // plainfile is a regular file, so no folder can be made under it, and the file itself keeps
    // its content.
    void saveIntoUncreatableFolder()
    {
        writeFile(QStringLiteral("plainfile"), "x");
        Common::LogCapture capture;
        QVERIFY(!KelvaronSettings::instance()->saveSwitchConfigFile(QStringLiteral("plainfile/out.json"), sentinel()));
        QVERIFY(capture.contains(3, "Unable to write to file: plainfile/out.json"));
        QCOMPARE(readFile(QStringLiteral("plainfile")), QByteArray("x"));
    }

    // A folder already holds the target name; the save fails and the folder's content is
    // untouched.
    void saveOverFolderLeavesItAlone()
    {
        QVERIFY(QDir().mkpath(QStringLiteral("taken.json")));
        writeFile(QStringLiteral("taken.json/keep"), "kept");
        Common::LogCapture capture;
        QVERIFY(!KelvaronSettings::instance()->saveSwitchConfigFile(QStringLiteral("taken.json"), sentinel()));
        QVERIFY(capture.contains(3, "Unable to write to file: taken.json"));
        QCOMPARE(readFile(QStringLiteral("taken.json/keep")), QByteArray("kept"));
    }

    void failedSaveLeavesPreviousFileWhole_data()
    {
        // Small texts stay in the file's write buffer until the commit; large
        // ones are written at once. Both must fail without touching the file.
        QTest::addColumn<int>("extraHosts");
        QTest::newRow("buffered write") << 2;
        QTest::newRow("direct write") << 400;
    }

    // A first save of the defaults sets the old content, and the new record is larger, so the
    // capped write cannot complete. FileSizeCap takes an rlim_t limit of half the old size for its
    // scope, and active() checks that the limit was applied. Afterwards the file must still hold
    // the old bytes, and the bench.json* listing must show no leftover file beside it.
    void failedSaveLeavesPreviousFileWhole()
    {
        QFETCH(int, extraHosts);
        const QString path = QStringLiteral("bench.json");
        QVERIFY(KelvaronSettings::instance()->saveSwitchConfigFile(
            path, KelvaronSettings::instance()->defaultSwitchConfig()));
        const QByteArray before = readFile(path);

        SwitchConfig larger = sentinel();
        for (int i = 0; i < extraHosts; ++i)
            larger.pc.insert(QStringLiteral("10.0.%1.%2").arg(i / 250).arg(i % 250), IpEntry());
        QVERIFY(SwitchConfigJson::toText(larger).size() > before.size());

        Common::LogCapture capture;
        bool saved = true;
        {
            // The new text is cut off half-way, as on a full disk.
            FileSizeCap cap(static_cast<rlim_t>(before.size() / 2));
            QVERIFY(cap.active());
            saved = KelvaronSettings::instance()->saveSwitchConfigFile(path, larger);
        }
        QVERIFY(!saved);
        QVERIFY(capture.contains(3, "Unable to write to file: bench.json"));
        QCOMPARE(readFile(path), before);
        QCOMPARE(QDir().entryList(QStringList{QStringLiteral("bench.json*")}, QDir::Files),
                 QStringList({"bench.json"}));
    }
};

// No boxes are shown here, so the GUI-less test main is enough.
QTEST_GUILESS_MAIN(TestSwitchConfigFile)
#include "tst_switchconfigfile.moc"
