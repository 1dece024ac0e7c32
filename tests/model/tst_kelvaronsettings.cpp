/*
 * Checks the KelvaronSettings singleton and the SwitchConfig and IpList types it builds on:
 * defaults when no file exists, reading every key, the prefix picked for each DUT type, and
 * saving, which creates the folder, writes nine keys, keeps keys the store does not own and logs a
 * failure. All cases share the one instance, so init clears the folder, resets iniPath and loads
 * again before each case. writeIni and readIni use the same fixed path that init sets.
 */
#include "kelvaronsettings.h"
#include "logcapture.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTest>

// The store reads config/kelvaron/kelvaron.ini relative to the working
// directory, which is this test's own; every case starts without that folder.
class TestKelvaronSettings : public QObject
{
    Q_OBJECT

private:
    KelvaronSettings *settings() { return KelvaronSettings::instance(); }

    static void writeIni(const QByteArray &text)
    {
        // mkpath is needed because init removed the whole folder.
        QDir().mkpath(QStringLiteral("config/kelvaron"));
        QFile file(QStringLiteral("config/kelvaron/kelvaron.ini"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    static QByteArray readIni()
    {
        QFile file(QStringLiteral("config/kelvaron/kelvaron.ini"));
        // Returns an empty array when the file is missing, so a later contains check fails instead
        // of the read.
        if (!file.open(QIODevice::ReadOnly))
            return QByteArray();
        return file.readAll();
    }

private slots:
    void initTestCase() { QVERIFY(QDir(QStringLiteral("config")).removeRecursively()); }

    void init()
    {
        QVERIFY(QDir(QStringLiteral("config")).removeRecursively());
        settings()->iniPath = QStringLiteral("config/kelvaron/kelvaron.ini");
        // Loading with no file present brings every field back to its default, undoing values an
        // earlier case set on the shared instance; defaultsWithoutFile relies on this.
        settings()->loadSettings();
    }

    void newSwitchConfigHasSixNamedSlots()
    {
        const SwitchConfig config;
        // DUT_COUNT slots numbered from 1, so index 0 holds dut1, veth-dut1 and eth1.
        QCOMPARE(static_cast<int>(config.duts.size()), 6);
        for (int i = 0; i < DUT_COUNT; ++i) {
            const DutConfig &dut = config.duts[static_cast<std::size_t>(i)];
            const QString n = QString::number(i + 1);
            QCOMPARE(dut.namespaceName, QStringLiteral("dut") + n);
            QCOMPARE(dut.vethInterface, QStringLiteral("veth-dut") + n);
            QCOMPARE(dut.ethInterface, QStringLiteral("eth") + n);
            QVERIFY(!dut.isEnableRoute);
            QVERIFY(dut.veth.isEmpty() && dut.eth.isEmpty() && dut.product.isEmpty());
            QVERIFY(dut.route.isEmpty() && dut.staticArp.isEmpty() && dut.ethMAC.isEmpty());
        }
    }

    void ipListIteratesInPlainStringOrder()
    {
        IpList list;
        list.insert(QStringLiteral("192.168.1.2"), IpEntry());
        IpEntry tagged;
        tagged.vlanID = 7;
        list.insert(QStringLiteral("192.168.1.10"), tagged);
        // Keys sort as plain text, not as numbers: the address ending in .10 comes before the one
        // ending in .2 because the character 1 sorts before 2.
        QCOMPARE(list.keys(), QStringList({"192.168.1.10", "192.168.1.2"}));

        // Inserting an existing key replaces its entry.
        list.insert(QStringLiteral("192.168.1.10"), IpEntry());
        QCOMPARE(list.size(), 2);
        // The replacing entry is a default IpEntry, so the VLAN ID set on the old entry is gone.
        QCOMPARE(list.value(QStringLiteral("192.168.1.10")).vlanID, std::uint16_t(0));
    }

    void defaultsWithoutFile()
    {
        QVERIFY(!QFile::exists(QStringLiteral("config/kelvaron/kelvaron.ini")));
        KelvaronSettings *s = settings();
        QCOMPARE(s->iniPath, QStringLiteral("config/kelvaron/kelvaron.ini"));
        QCOMPARE(s->ip, QStringLiteral("192.168.1.120"));
        QCOMPARE(s->sshUser, QStringLiteral("root"));
        QCOMPARE(s->sshPassword, QStringLiteral("quillet"));
        QCOMPARE(s->sshPort, 22u);
        QCOMPARE(s->isConfigAutoStart, true);
        QCOMPARE(s->isConfigIRQBinding, true);
        QCOMPARE(s->logMaxRow, 10000);
        QCOMPARE(s->isReceiveUdpBroadcast, false);
        QCOMPARE(s->pcIpPrefix, QStringLiteral("192.168.1."));
        QCOMPARE(s->vethIpPrefix, QStringLiteral("192.168.10."));
        QCOMPARE(s->ethIpPrefix, QStringLiteral("192.168.20."));
        QCOMPARE(s->productIpPrefix, QStringLiteral("192.168.68."));

        // The default switch configuration takes its address from the settings and starts with no
        // PC entries.
        const SwitchConfig config = s->defaultSwitchConfig();
        QCOMPARE(config.ip, QStringLiteral("192.168.1.120"));
        QVERIFY(config.pc.isEmpty());
        QCOMPARE(config.duts[5].namespaceName, QStringLiteral("dut6"));
    }

    void prefixFor_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("PC") << int(PC) << "10.1.";
        QTest::newRow("VETH") << int(VETH) << "10.2.";
        QTest::newRow("ETH") << int(ETH) << "10.3.";
        QTest::newRow("PRODUCT") << int(PRODUCT) << "10.4.";
        QTest::newRow("ROUTE") << int(ROUTE) << "192.168.1.";
        // ROUTE and a number outside the enum both get the value shown, the built-in PC default,
        // even though the file set a different PC prefix.
        QTest::newRow("out of range") << 9 << "192.168.1.";
    }

    void prefixFor()
    {
        QFETCH(int, type);
        QFETCH(QString, prefix);
        writeIni("[General]\npcIpPrefix=10.1.\nvethIpPrefix=10.2.\nethIpPrefix=10.3.\n"
                 "productIpPrefix=10.4.\n");
        settings()->loadSettings();
        // The int from the data table is cast back to the enum, which lets the out-of-range row
        // pass a value no enumerator names.
        QCOMPARE(settings()->prefixFor(static_cast<KelvaronDUTType>(type)), prefix);
    }

    void loadReadsEveryKey()
    {
        writeIni("[General]\nip=10.9.8.7\nisConfigAutoStart=false\nisConfigIRQBinding=false\n"
                 "logMaxRow=500\nisReceiveUdpBroadcast=true\npcIpPrefix=1.\nvethIpPrefix=2.\n"
                 "ethIpPrefix=3.\nproductIpPrefix=4.\n");
        KelvaronSettings *s = settings();
        s->loadSettings();
        QCOMPARE(s->ip, QStringLiteral("10.9.8.7"));
        QCOMPARE(s->isConfigAutoStart, false);
        QCOMPARE(s->isConfigIRQBinding, false);
        QCOMPARE(s->logMaxRow, 500);
        QCOMPARE(s->isReceiveUdpBroadcast, true);
        QCOMPARE(s->pcIpPrefix, QStringLiteral("1."));
        QCOMPARE(s->vethIpPrefix, QStringLiteral("2."));
        QCOMPARE(s->ethIpPrefix, QStringLiteral("3."));
        QCOMPARE(s->productIpPrefix, QStringLiteral("4."));
        // defaultSwitchConfig follows the loaded ip, not the built-in one.
        QCOMPARE(s->defaultSwitchConfig().ip, QStringLiteral("10.9.8.7"));
    }

    void nonNumericRowLimitKeepsDefault()
    {
        // A value that does not parse as a number leaves the default of 10000 in place.
        writeIni("[General]\nlogMaxRow=lots\n");
        settings()->loadSettings();
        QCOMPARE(settings()->logMaxRow, 10000);
    }

    void firstSaveCreatesFolderAndAllNineKeys()
    {
        QVERIFY(!QDir(QStringLiteral("config")).exists());
        QVERIFY(settings()->saveSettings());

        const QByteArray text = readIni();
        const QList<QByteArray> expected = {
            "ip=192.168.1.120",       "isConfigAutoStart=true", "isConfigIRQBinding=true",
            "logMaxRow=10000",        "isReceiveUdpBroadcast=false",
            "pcIpPrefix=192.168.1.",  "vethIpPrefix=192.168.10.",
            "ethIpPrefix=192.168.20.", "productIpPrefix=192.168.68.",
        };
        for (const QByteArray &line : expected)
            QVERIFY2(text.contains("\n" + line + "\n"), line.constData());

        QSettings ini(QStringLiteral("config/kelvaron/kelvaron.ini"), QSettings::IniFormat);
        // Nine keys and no others: a first save writes only the keys the store owns.
        QCOMPARE(ini.allKeys().size(), 9);
    }

    void saveKeepsKeysItDoesNotOwn()
    {
        // themeName and the [window] section are keys the store never reads.
        writeIni("[General]\nisReceiveUdpBroadcast=true\nthemeName=dark\n\n[window]\ngeometry=1,2\n");
        KelvaronSettings *s = settings();
        s->loadSettings();
        QCOMPARE(s->isReceiveUdpBroadcast, true);

        s->logMaxRow = 2300;
        s->isConfigAutoStart = false;
        QVERIFY(s->saveSettings());
        // Saved twice to show that a save over the store's own output still keeps the foreign
        // keys.
        QVERIFY(s->saveSettings());

        QSettings ini(QStringLiteral("config/kelvaron/kelvaron.ini"), QSettings::IniFormat);
        QCOMPARE(ini.value(QStringLiteral("themeName")).toString(), QStringLiteral("dark"));
        // The foreign value 1,2 still reads back through QSettings as a two-item list, so the save
        // kept its form.
        QCOMPARE(ini.value(QStringLiteral("window/geometry")).toStringList(), QStringList({"1", "2"}));
        QCOMPARE(ini.value(QStringLiteral("isReceiveUdpBroadcast")).toString(), QStringLiteral("true"));
        QCOMPARE(ini.value(QStringLiteral("logMaxRow")).toString(), QStringLiteral("2300"));
        QCOMPARE(ini.value(QStringLiteral("isConfigAutoStart")).toString(), QStringLiteral("false"));

        // A different value is set in memory first so the load can be seen to replace it.
        s->logMaxRow = 1;
        s->loadSettings();
        QCOMPARE(s->logMaxRow, 2300);
        QCOMPARE(s->isConfigAutoStart, false);
        QCOMPARE(s->isReceiveUdpBroadcast, true);
    }

    void saveFailureIsReportedAndLogged()
    {
        // A regular file where the folder should be: no one, not even root,
        // can create the INI file below it.
        QFile blocker(QStringLiteral("blocker"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.write("in the way");
        blocker.close();

        Common::LogCapture capture;
        // iniPath is put back right after the call and before any check, so a failed QVERIFY
        // cannot leave the shared instance pointing under the blocker.
        settings()->iniPath = QStringLiteral("blocker/kelvaron.ini");
        const bool saved = settings()->saveSettings();
        settings()->iniPath = QStringLiteral("config/kelvaron/kelvaron.ini");
        QVERIFY(!saved);
        // Exactly one line at level 3; rfind at position 0 tests that the text starts with the
        // message and the path.
        QCOMPARE(capture.lines().size(), 1ul);
        QCOMPARE(capture.lines().front().level, 3);
        QVERIFY(capture.lines().front().text.rfind("Unable to write settings file blocker/kelvaron.ini", 0)
                == 0);
        // Removes the blocker so later cases and later runs find the working folder as before,
        // since init removes only config.
        QVERIFY(QFile::remove(QStringLiteral("blocker")));
    }
};

QTEST_GUILESS_MAIN(TestKelvaronSettings)
#include "tst_kelvaronsettings.moc"
