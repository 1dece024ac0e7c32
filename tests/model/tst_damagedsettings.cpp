/*
 * Writes damaged bytes into either the settings file or the log options file, loads it, and checks
 * that every value falls back to its default, that a warning names the damaged key, and that a
 * save followed by another load gives defaults with no new warning. ConfigManager is one shared
 * instance, so resetLogOptions puts its options back before each load. warned scans the captured
 * log for a level 2 line that starts with "Settings file " and names the key.
 */
#include "configmanager.h"
#include "kelvaronsettings.h"
#include "logcapture.h"
#include "testfiles.h"

#include <QApplication>
#include <QDir>
#include <QTest>

// Literal bytes, NULs included.
#define BYTES(literal) QByteArray(literal, sizeof(literal) - 1)

// Damaged settings files, as they turn up on users' machines. This runs in a
// QApplication on purpose: with the GUI types registered, QSettings decodes
// "@Variant(...)" into QPolygon or QBitmap and a malformed one kills the
// process before the window opens. Both files must load their defaults, say
// in the log what was wrong, and still save.
class TestDamagedSettings : public QObject
{
    Q_OBJECT

private:
    static QString settingsPath() { return QStringLiteral("config/kelvaron/kelvaron.ini"); }

    // Sets the same values logOptionsAreDefaults expects, so that check judges what loadConfig
    // made of this row's file and not what an earlier row left behind.
    static void resetLogOptions()
    {
        Common::ConfigManager &m = Common::ConfigManager::getInstance();
        m.consoleOnly = false;
        m.logLevel = 1;
        m.maxFileSizeMB = 5;
        m.maxLogFiles = 3;
        m.logFilePath = QStringLiteral("logs/KelvaronSuite.log");
    }

    static bool settingsAreDefaults()
    {
        const KelvaronSettings *s = KelvaronSettings::instance();
        return s->ip == QLatin1String("192.168.1.120") && s->isConfigAutoStart && s->isConfigIRQBinding
               && s->logMaxRow == 10000 && !s->isReceiveUdpBroadcast
               && s->pcIpPrefix == QLatin1String("192.168.1.")
               && s->vethIpPrefix == QLatin1String("192.168.10.")
               && s->ethIpPrefix == QLatin1String("192.168.20.")
               && s->productIpPrefix == QLatin1String("192.168.68.");
    }

    static bool logOptionsAreDefaults()
    {
        const Common::ConfigManager &m = Common::ConfigManager::getInstance();
        return !m.consoleOnly && m.logLevel == 1 && m.maxFileSizeMB == 5 && m.maxLogFiles == 3
               && m.logFilePath == QLatin1String("logs/KelvaronSuite.log");
    }

    static bool warned(const Common::LogCapture &capture, const std::string &key)
    {
        for (const Common::LogLine &line : capture.lines()) {
            // The ": " before the key keeps a short key such as ip from matching inside a longer
            // key name.
            if (line.level == 2 && line.text.find("Settings file ") == 0
                && line.text.find(": " + key + " = ") != std::string::npos)
                return true;
        }
        return false;
    }

private slots:
    void init()
    {
        // Each row starts from an empty config/kelvaron folder, with the settings store pointed at
        // the file inside it.
        QVERIFY(QDir(QStringLiteral("config")).removeRecursively());
        QVERIFY(QDir().mkpath(QStringLiteral("config/kelvaron")));
        KelvaronSettings::instance()->iniPath = settingsPath();
    }

    void damagedFileLoadsDefaults_data()
    {
        QTest::addColumn<QString>("file");     // "settings" or "log"
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("warnedKey"); // empty: a key nobody reads
        // The three that crashed the program, as they were found...
        QTest::newRow("QPolygon cut short, empty key") << "settings" << BYTES("=@Variant(\0\0\0Gen\0)") << "";
        QTest::newRow("QPolygon cut short, log file") << "log" << BYTES("=@Variant(\0\0\0Gen\0)") << "";
        QTest::newRow("QBitmap, empty key") << "settings" << BYTES("=@Variant(\0\0\0I)") << "";
        QTest::newRow("QBitmap, log file") << "log" << BYTES("=@Variant(\0\0\0I)") << "";
        QTest::newRow("QPolygon with a huge count")
            << "settings" << BYTES("[General]\nzoom=@Variant(\0\0\0G\0\x7f\xff\xff\xff\0\0\0\x01)\n") << "";
        // ... and under the keys we read.
        QTest::newRow("QPolygon as ip") << "settings" << BYTES("ip=@Variant(\0\0\0Gen\0)") << "ip";
        QTest::newRow("QBitmap as a bool") << "settings" << BYTES("isConfigAutoStart=@Variant(\0\0\0I)")
                                           << "isConfigAutoStart";
        QTest::newRow("huge QPolygon as a number")
            << "settings" << BYTES("logMaxRow=@Variant(\0\0\0G\0\x7f\xff\xff\xff)") << "logMaxRow";
        QTest::newRow("list as a prefix") << "settings" << BYTES("vethIpPrefix=1.,2.") << "vethIpPrefix";
        QTest::newRow("byte array as a prefix") << "settings" << BYTES("ethIpPrefix=@ByteArray(x)")
                                                << "ethIpPrefix";
        QTest::newRow("word as a bool") << "settings" << BYTES("isReceiveUdpBroadcast=sometimes")
                                        << "isReceiveUdpBroadcast";
        QTest::newRow("word as a number") << "settings" << BYTES("logMaxRow=lots") << "logMaxRow";
        QTest::newRow("QBitmap as log level") << "log" << BYTES("logLevel=@Variant(\0\0\0I)") << "logLevel";
        QTest::newRow("log level out of range") << "log" << BYTES("logLevel=9") << "logLevel";
        QTest::newRow("file size zero") << "log" << BYTES("maxFileSizeMB=0") << "maxFileSizeMB";
        QTest::newRow("file count as a word") << "log" << BYTES("maxLogFiles=many") << "maxLogFiles";
        QTest::newRow("QPolygon as log path") << "log" << BYTES("logFilePath=@Variant(\0\0\0Gen\0)")
                                              << "logFilePath";
        QTest::newRow("word as console flag") << "log" << BYTES("consoleOnly=perhaps") << "consoleOnly";
    }

    void damagedFileLoadsDefaults()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(QString, warnedKey);
        const bool settings = file == QLatin1String("settings");
        // The log options live wherever ConfigManager names, not under settingsPath.
        const QString path = settings ? settingsPath() : Common::ConfigManager::configFilePath();
        writeFile(path, content);

        Common::LogCapture capture;
        resetLogOptions();
        if (settings)
            KelvaronSettings::instance()->loadSettings();
        else
            Common::ConfigManager::getInstance().loadConfig();
        // Whichever key was damaged, every value in that file must be at its default.
        QVERIFY(settings ? settingsAreDefaults() : logOptionsAreDefaults());
        if (!warnedKey.isEmpty()) {
            QVERIFY2(warned(capture, warnedKey.toStdString()), warnedKey.toLocal8Bit().constData());
            // The log options also keep their warnings for later reading: exactly one here, since
            // each row damages a single key.
            if (!settings)
                QCOMPARE(Common::ConfigManager::getInstance().loadWarnings().size(), std::size_t(1));
        }

        // Saving still works; a damaged line under a key we do not own stays
        // as it was, one under our key is replaced by a sound value.
        QVERIFY(settings ? KelvaronSettings::instance()->saveSettings()
                         : Common::ConfigManager::getInstance().saveConfig());
        const QByteArray saved = readFile(path);
        // True on the left means the damaged bytes must still be in the saved file, which is the
        // case only for rows with no warned key.
        QCOMPARE(saved.contains(content), warnedKey.isEmpty());
        // Clears the capture so the second load is judged by its own warnings alone.
        capture.clear();
        if (settings)
            KelvaronSettings::instance()->loadSettings();
        else
            Common::ConfigManager::getInstance().loadConfig();
        QVERIFY(settings ? settingsAreDefaults() : logOptionsAreDefaults());
        // A warning on the reload would mean the save wrote back a value that still cannot be
        // read.
        QVERIFY(!warned(capture, warnedKey.toStdString()));
    }
};

QTEST_MAIN(TestDamagedSettings)
#include "tst_damagedsettings.moc"
