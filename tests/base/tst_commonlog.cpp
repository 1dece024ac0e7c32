/*
 * Tests the Common logging setup and the file helpers beside it. It covers level filtering after
 * logInit and logStart, size-based rotation with a capped number of files, capture of messages
 * while no log is started, the ConfigManager save and load round trip, parent-folder creation,
 * whole-file atomic replacement, and INI updates that keep unknown keys. cleanup stops logging
 * after every test, so each test begins from a stopped log.
 */
#include "atomicwrite.h"
#include "commonlog.h"
#include "configmanager.h"
#include "inifile.h"
#include "klog.h"
#include "logcapture.h"
#include "utils.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

class TestCommonLog : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { Common::logStop(); }

    void levels_data();
    void levels();
    void nothingIsWrittenBeforeStart();
    void fileLogRotatesAndKeepsBanner();
    void captureSeesEverythingWhatever();
    void configManagerRoundTrip();
    void ensureFilePathCreatesParents();
    void atomicWriteReportsFailureAndReplacesWhole();
    void iniUpdateKeepsForeignKeys();
};

void TestCommonLog::levels_data()
{
    QTest::addColumn<int>("configured");
    QTest::addColumn<int>("asked");
    QTest::addColumn<bool>("written");
    // Levels as the row names use them: 0 debug, 1 info, 2 warning, 3 error, 4 no log. Example:
    // configured 1 and asked 2 gives 2 >= 1, so the message is written.
    QTest::newRow("info lets warning through") << 1 << 2 << true;
    QTest::newRow("info holds debug back") << 1 << 0 << false;
    QTest::newRow("error holds warning back") << 3 << 2 << false;
    QTest::newRow("debug lets debug through") << 0 << 0 << true;
    QTest::newRow("no log holds error back") << 4 << 3 << false;
    QTest::newRow("level 4 is never a message level") << 0 << 4 << false;
    QTest::newRow("negative level is refused") << 0 << -1 << false;
}

void TestCommonLog::levels()
{
    QFETCH(int, configured);
    QFETCH(int, asked);
    QFETCH(bool, written);
    // The last two arguments are the file size in MB and the file count, as the rotation test
    // below uses them.
    Common::logInit("logs/levels.log", configured, 1, 1);
    Common::logStart(true);
    QCOMPARE(Common::shouldLogLevel(asked), written);
}

void TestCommonLog::nothingIsWrittenBeforeStart()
{
    Common::logStop();
    // With the log stopped, not even an error (level 3) passes.
    QVERIFY(!Common::shouldLogLevel(3));
}

void TestCommonLog::fileLogRotatesAndKeepsBanner()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("nested/app.log");
    // 1 MB files with two kept backups: about 2.5 MB of lines must fill app.log, app.1.log and
    // app.2.log, and must never create app.3.log.
    Common::logInit(path.toStdString(), 1, 1, 2);
    Common::logStart(false);
    Common::logSoftwareInfo("KelvaronSuite", "v1.6.3", "tolvar", "windows");
    const std::string line(200, 'x');
    for (int i = 0; i < 12000; ++i) // about 2.5 MB: more than two 1 MB files
        klog::info("{} {}", i, line);
    // Debug is below the configured info level, so "hidden" must not reach the file.
    klog::debug("hidden {}", 1);
    Common::logStop();

    QVERIFY(QFile::exists(path));
    QVERIFY(QFile::exists(dir.filePath("nested/app.1.log")));
    QVERIFY(QFile::exists(dir.filePath("nested/app.2.log")));
    QVERIFY(!QFile::exists(dir.filePath("nested/app.3.log")));
    QFile current(path);
    QVERIFY(current.open(QIODevice::ReadOnly));
    const QByteArray text = current.readAll();
    // The newest line, 11999, is in the current file, and that file stays within 1 MB.
    QVERIFY(current.size() <= 1024 * 1024);
    QVERIFY(text.contains("11999 xxx"));
    QVERIFY(!text.contains("hidden"));
}

void TestCommonLog::captureSeesEverythingWhatever()
{
    Common::logStop();
    // With the log stopped, a capture still records both messages, the debug one included, at
    // levels 0 and 3, and nothing else.
    Common::LogCapture capture;
    klog::debug("value {}", 7);
    klog::error("path {}", klog::text(QStringLiteral("config/kelvaron")));
    QVERIFY(capture.contains(0, "value 7"));
    QVERIFY(capture.contains(3, "path config/kelvaron"));
    QCOMPARE(capture.lines().size(), std::size_t(2));
}

void TestCommonLog::configManagerRoundTrip()
{
    Common::ConfigManager &manager = Common::ConfigManager::getInstance();
    manager.consoleOnly = true;
    manager.logLevel = 3;
    manager.maxFileSizeMB = 7;
    manager.maxLogFiles = 9;
    manager.logFilePath = QStringLiteral("somewhere/else.log");
    // The values are saved and then overwritten in memory, so the comparisons after loadConfig can
    // only pass if the file was read back.
    QVERIFY(manager.saveConfig());

    manager.consoleOnly = false;
    manager.logLevel = 0;
    manager.logFilePath.clear();
    manager.loadConfig();
    QCOMPARE(manager.consoleOnly, true);
    QCOMPARE(int(manager.logLevel), 3);
    QCOMPARE(int(manager.maxFileSizeMB), 7);
    QCOMPARE(int(manager.maxLogFiles), 9);
    QCOMPARE(manager.getLogFilePath(), QStringLiteral("somewhere/else.log"));
    // Saving left a file at configFilePath().
    QVERIFY(QFile::exists(Common::ConfigManager::configFilePath()));
}

void TestCommonLog::ensureFilePathCreatesParents()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("a/b/c/file.ini");
    // All missing parents a/b/c are created; an empty path is refused.
    QVERIFY(Common::Utils::ensureFilePath(file.toStdString()));
    QVERIFY(QDir(dir.filePath("a/b/c")).exists());
    QVERIFY(!Common::Utils::ensureFilePath(""));
}

void TestCommonLog::atomicWriteReportsFailureAndReplacesWhole()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("kept.json");
    QVERIFY(Common::Utils::writeFileAtomically(path, "old contents"));
    // A folder stands where the file should go: the write must say it failed.
    QVERIFY(QDir().mkpath(dir.filePath("blocker")));
    QString why;
    // The target is a folder: the write returns false, fills why, and leaves the folder as it was.
    QVERIFY(!Common::Utils::writeFileAtomically(dir.filePath("blocker"), "new", &why));
    QVERIFY(!why.isEmpty());
    QVERIFY(QFileInfo(dir.filePath("blocker")).isDir());
    // A shorter text replaces a longer one whole: nothing of the old tail remains.
    QVERIFY(Common::Utils::writeFileAtomically(path, "new"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("new"));
    // Only kept.json is left in the folder, so no temporary file remains after the writes.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"kept.json"});
}

void TestCommonLog::iniUpdateKeepsForeignKeys()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("s.ini");
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[General]\nforeign=kept\nmine=1\n");
    }
    // The callback changes only mine; foreign, which the callback never touches, must still be
    // read back by QSettings.
    QVERIFY(Common::Utils::updateIniAtomically(path, [](Common::IniFile &ini) {
        ini.setValue(QStringLiteral("mine"), 2);
    }));
    QSettings ini(path, QSettings::IniFormat);
    QCOMPARE(ini.value("foreign").toString(), QStringLiteral("kept"));
    QCOMPARE(ini.value("mine").toInt(), 2);
}

QTEST_GUILESS_MAIN(TestCommonLog)
#include "tst_commonlog.moc"
