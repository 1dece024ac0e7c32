/*
 * Tests the host-side ARP pinning that binds each DUT route's address to the MAC of that DUT's
 * veth-dut interface. buildArpBatch and hostArpEntries turn a MAC table and a SwitchConfig into a
 * Windows batch and an entry list. arpTableHasEntry and verifyHostArp read `arp -a` text, and
 * configureHostArp writes the job file and runs it elevated through a HostArpRunner. FakeRunner
 * takes the place of the OS, so every run, table read, timeout and job content can be observed,
 * while LogCapture records the log lines by level. init points TMPDIR at a fresh folder for each
 * test, so a test can check that no job file is left behind.
 */
#include "hostarp.h"
#include "hostarpbatch.h"
#include "logcapture.h"
#include "networkscriptgenerator.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Stands in for the OS: records what it was asked to run and answers with a
// prepared outcome and ARP table.
class FakeRunner : public HostArpRunner
{
public:
    // The elevation name shapes the wording of the declined-prompt message, as the UAC and pkexec
    // rows in failedRuns show.
    QString elevationName() const override { return elevation; }
    // successfulRun expects the job at this name inside TMPDIR, and jobFileThatCannotBeWritten
    // expects the same name in its failure line.
    QString jobFileName() const override { return QStringLiteral("kelvaron_arp_config.bat"); }
    // Records the entries it was handed; the member is mutable because this method is const. It
    // returns the batch text as UTF-8, so ranContent can be compared byte for byte with
    // buildArpBatch.
    QByteArray jobContent(const QString &batchText, const QVector<HostArpEntry> &entries) const override
    {
        lastEntries = entries;
        return batchText.toUtf8();
    }
    // Reads the job file back while the run is in progress. This proves the file exists and is
    // complete when it runs, before the code under test removes it.
    ElevatedRunResult runElevated(const QString &jobPath, int timeoutMs) override
    {
        ++runs;
        ranPath = jobPath;
        ranTimeout = timeoutMs;
        QFile job(jobPath);
        if (job.open(QIODevice::ReadOnly))
            ranContent = job.readAll();
        return outcome;
    }
    // The timeout is ignored. Setting tableReadable to false makes the table read fail, as an `arp
    // -a` that cannot run would.
    bool readArpTable(QString *text, int) override
    {
        ++reads;
        *text = table;
        return tableReadable;
    }

    // Defaults to success with exit code 0, so tests that never set outcome take the successful
    // path.
    ElevatedRunResult outcome{ElevatedRunResult::Succeeded, 0};
    QString elevation = QStringLiteral("UAC");
    QString table;
    bool tableReadable = true;
    mutable QVector<HostArpEntry> lastEntries;
    int runs = 0;
    int reads = 0;
    int ranTimeout = 0;
    QString ranPath;
    QByteArray ranContent;
};

// Colon form, as in the MAC table. The batch and the log lines use the dash form, for example
// 22-48-0a-1b-2c-3d.
const char *const Mac1 = "22:48:0a:1b:2c:3d";
const char *const Mac2 = "22:48:0a:1b:2c:4e";

SwitchConfig twoDutBench()
{
    SwitchConfig config;
    config.ip = QStringLiteral("192.168.1.120");
    config.duts[0].route.append({QStringLiteral("192.168.1.10"), QStringLiteral("192.168.10.1"),
                                 QStringLiteral("192.168.20.1"), QStringLiteral("192.168.68.2")});
    config.duts[2].route.append({QStringLiteral("192.168.1.10"), QStringLiteral("192.168.10.3"),
                                 QStringLiteral("192.168.20.3"), QStringLiteral("192.168.68.4")});
    return config;
}

QMap<QString, QString> twoDutMacs()
{
    return {{QStringLiteral("veth-dut1"), QLatin1String(Mac1)}, {QStringLiteral("veth-dut3"), QLatin1String(Mac2)}};
}

// Builds text shaped like Windows `arp -a` output: CRLF line ends, an interface line and a column
// header, then the given rows.
QString arpTable(const QStringList &rows)
{
    return QStringLiteral("\r\nInterface: 192.168.1.10 --- 0x5\r\n"
                          "  Internet Address      Physical Address      Type\r\n")
         + rows.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

} // namespace

class TestHostArp : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void batchForTwoDuts();
    void entriesFollowDutAndRouteOrder();
    void tableMatching_data();
    void tableMatching();
    void sharedVethIpCountsTwice();
    void missingEntryFailsVerification();
    void unreadableTableFailsVerification();
    void noRoutesNeedsNoRun();
    void emptyMacTableNeedsNoRun();
    void successfulRun();
    void failedRuns_data();
    void failedRuns();
    void jobFileThatCannotBeWritten();

private:
    std::unique_ptr<QTemporaryDir> m_tmp;
    QByteArray m_oldTmpdir;
};

// Each test gets its own folder, so an empty folder afterwards shows that the job file was
// removed.
void TestHostArp::init()
{
    // A private temporary folder, so "nothing left behind" is checkable.
    m_tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_tmp->isValid());
    m_oldTmpdir = qgetenv("TMPDIR");
    qputenv("TMPDIR", m_tmp->path().toUtf8());
}

// Puts back the TMPDIR value read in init, including after jobFileThatCannotBeWritten redirected
// it.
void TestHostArp::cleanup()
{
    qputenv("TMPDIR", m_oldTmpdir);
}

void TestHostArp::batchForTwoDuts()
{
    // All deletes come first so that stale entries go before any set. Each `arp -s` is followed by
    // an errorlevel check, so the first failing set ends the job with exit code 1; otherwise it
    // ends with 0. Output is silenced, and MACs appear in dash form.
    const QString batch = buildArpBatch(twoDutMacs(), twoDutBench());
    QCOMPARE(batch, QStringLiteral("@echo off\r\n"
                                   "REM 静默配置ARP条目 - 不显示输出\r\n"
                                   "\r\n"
                                   "arp -d 192.168.10.1 >nul 2>&1\r\n"
                                   "arp -d 192.168.10.3 >nul 2>&1\r\n"
                                   "arp -s 192.168.10.1 22-48-0a-1b-2c-3d >nul 2>&1\r\n"
                                   "if errorlevel 1 exit /b 1\r\n"
                                   "arp -s 192.168.10.3 22-48-0a-1b-2c-4e >nul 2>&1\r\n"
                                   "if errorlevel 1 exit /b 1\r\n"
                                   "exit /b 0"));
}

void TestHostArp::entriesFollowDutAndRouteOrder()
{
    SwitchConfig config = twoDutBench();
    config.duts[0].route.append({QStringLiteral("192.168.1.10"), QStringLiteral("192.168.10.11"),
                                 QStringLiteral("192.168.20.1"), QStringLiteral("192.168.68.3")});
    // A DUT without a MAC in the table is not pinned.
    config.duts[4].route.append({QStringLiteral("192.168.1.10"), QStringLiteral("192.168.10.5"),
                                 QStringLiteral("192.168.20.5"), QStringLiteral("192.168.68.5")});
    const QVector<HostArpEntry> expected{{QStringLiteral("192.168.10.1"), QLatin1String(Mac1)},
                                         {QStringLiteral("192.168.10.11"), QLatin1String(Mac1)},
                                         {QStringLiteral("192.168.10.3"), QLatin1String(Mac2)}};
    QCOMPARE(hostArpEntries(twoDutMacs(), config), expected);
}

// The rows fix the matching rule. The address must be the first field of a line and match whole,
// so .10 is not .1. The MAC must be the next field, in dash form, with case ignored. Both CRLF and
// bare LF line ends are accepted.
void TestHostArp::tableMatching_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<bool>("found");

    QTest::newRow("empty table") << QString() << false;
    QTest::newRow("exact") << arpTable({QStringLiteral("  192.168.10.1          22-48-0a-1b-2c-3d     static")})
                           << true;
    QTest::newRow("upper-case MAC")
        << arpTable({QStringLiteral("  192.168.10.1          22-48-0A-1B-2C-3D     static")}) << true;
    QTest::newRow("longer address only")
        << arpTable({QStringLiteral("  192.168.10.10         22-48-0a-1b-2c-3d     static")}) << false;
    QTest::newRow("longer address first, then the right one")
        << arpTable({QStringLiteral("  192.168.10.10         22-48-0a-1b-2c-3d     static"),
                     QStringLiteral("  192.168.10.1          22-48-0a-1b-2c-3d     static")})
        << true;
    QTest::newRow("other MAC") << arpTable({QStringLiteral("  192.168.10.1          22-48-0a-1b-2c-3e     static")})
                               << false;
    QTest::newRow("colon MAC is not the Windows form")
        << arpTable({QStringLiteral("  192.168.10.1          22:48:0a:1b:2c:3d     static")}) << false;
    QTest::newRow("MAC elsewhere on the line")
        << arpTable({QStringLiteral("  192.168.10.1          ff-ff-ff-ff-ff-ff     22-48-0a-1b-2c-3d")}) << false;
    QTest::newRow("address not first")
        << arpTable({QStringLiteral("  x 192.168.10.1 22-48-0a-1b-2c-3d")}) << false;
    QTest::newRow("address alone on a line") << QStringLiteral("192.168.10.1") << false;
    QTest::newRow("LF only, no CR") << QStringLiteral("192.168.10.1 22-48-0a-1b-2c-3d static\n") << true;
}

void TestHostArp::tableMatching()
{
    QFETCH(QString, table);
    QFETCH(bool, found);
    QCOMPARE(arpTableHasEntry(table, QStringLiteral("192.168.10.1"), QStringLiteral("22-48-0a-1b-2c-3d")), found);
}

// Two routes on one DUT share the address 192.168.10.1. Entries are not deduplicated, so one table
// line satisfies both and the count reads 2/2.
void TestHostArp::sharedVethIpCountsTwice()
{
    SwitchConfig config;
    config.duts[0].route.append({QStringLiteral("192.168.1.10"), QStringLiteral("192.168.10.1"),
                                 QStringLiteral("192.168.20.1"), QStringLiteral("192.168.68.2")});
    config.duts[0].route.append({QStringLiteral("192.168.1.11"), QStringLiteral("192.168.10.1"),
                                 QStringLiteral("192.168.20.1"), QStringLiteral("192.168.68.3")});
    FakeRunner runner;
    runner.table = arpTable({QStringLiteral("  192.168.10.1          22-48-0A-1B-2C-3D     static")});
    Common::LogCapture log;
    QVERIFY(verifyHostArp({{QStringLiteral("veth-dut1"), QLatin1String(Mac1)}}, config, runner));
    // The table holds the MAC in upper case, but the log reports it in lower case, and twice, once
    // per route.
    QCOMPARE(log.count(1, "Verified ARP entry: 192.168.10.1 -> 22-48-0a-1b-2c-3d"), 2);
    QVERIFY(log.contains(1, "ARP verification complete: 2/2 entries found"));
    QVERIFY(log.contains(1, "Verifying ARP entries..."));
}

void TestHostArp::missingEntryFailsVerification()
{
    FakeRunner runner;
    runner.table = arpTable({QStringLiteral("  192.168.10.1          22-48-0a-1b-2c-3d     static"),
                             QStringLiteral("  192.168.10.30         22-48-0a-1b-2c-4e     static")});
    Common::LogCapture log;
    QVERIFY(!verifyHostArp(twoDutMacs(), twoDutBench(), runner));
    QVERIFY(log.contains(1, "Verified ARP entry: 192.168.10.1 -> 22-48-0a-1b-2c-3d"));
    QVERIFY(log.contains(2, "ARP entry not found: 192.168.10.3 (expected MAC: 22-48-0a-1b-2c-4e)"));
    QVERIFY(log.contains(1, "ARP verification complete: 1/2 entries found"));
}

void TestHostArp::unreadableTableFailsVerification()
{
    FakeRunner runner;
    // A failed table read alone is enough to fail verification.
    runner.tableReadable = false;
    Common::LogCapture log;
    QVERIFY(!verifyHostArp(twoDutMacs(), twoDutBench(), runner));
    QVERIFY(log.contains(2, "Could not execute 'arp -a' to verify entries."));
}

void TestHostArp::noRoutesNeedsNoRun()
{
    // An empty config has no routes. Configuration therefore succeeds without running the job,
    // reading the table or writing any file, as the empty folder shows.
    SwitchConfig config;
    FakeRunner runner;
    Common::LogCapture log;
    QVERIFY(configureHostArp(twoDutMacs(), config, runner));
    QCOMPARE(runner.runs, 0);
    QCOMPARE(runner.reads, 0);
    QVERIFY(log.contains(1, "Starting host network configuration..."));
    QVERIFY(log.contains(1, "No ARP entries to configure."));
    QVERIFY(QDir(m_tmp->path()).isEmpty());
}

void TestHostArp::emptyMacTableNeedsNoRun()
{
    FakeRunner runner;
    Common::LogCapture log;
    // An empty MAC table is logged at level 3 yet still returns true, because no entry is left to
    // pin.
    QVERIFY(configureHostArp({}, twoDutBench(), runner));
    QCOMPARE(runner.runs, 0);
    QVERIFY(log.contains(3, "Could not retrieve generated veth-dut MACs."));
    QVERIFY(log.contains(1, "No ARP entries to configure."));
}

void TestHostArp::successfulRun()
{
    FakeRunner runner;
    runner.table = arpTable({QStringLiteral("  192.168.10.1          22-48-0a-1b-2c-3d     static"),
                             QStringLiteral("  192.168.10.3          22-48-0a-1b-2c-4e     static")});
    Common::LogCapture log;
    // After success there is exactly one run, at the TMPDIR job path, with a 30000 ms timeout. Its
    // content equals buildArpBatch, and the folder is empty again.
    QVERIFY(configureHostArp(twoDutMacs(), twoDutBench(), runner));

    const QString path = QDir(m_tmp->path()).filePath(QStringLiteral("kelvaron_arp_config.bat"));
    QCOMPARE(runner.runs, 1);
    QCOMPARE(runner.ranPath, path);
    QCOMPARE(runner.ranTimeout, 30000);
    QCOMPARE(runner.ranContent, buildArpBatch(twoDutMacs(), twoDutBench()).toUtf8());
    QCOMPARE(runner.lastEntries, hostArpEntries(twoDutMacs(), twoDutBench()));
    QVERIFY2(QDir(m_tmp->path()).isEmpty(), "the job file outlived its run");

    const std::string created = "Created batch file: " + path.toStdString();
    QVERIFY(log.contains(1, created));
    QVERIFY(log.contains(1, "Requesting administrator privileges to execute ARP configuration..."));
    QVERIFY(log.contains(1, "ARP configuration executed successfully with administrator privileges."));
    QVERIFY(log.contains(1, "Host network configuration completed successfully."));
}

// Each row pairs an elevated-run status and exit code with the expected line and its log level.
// The two declined rows differ only in the runner's elevation name.
void TestHostArp::failedRuns_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("line");

    QTest::newRow("prompt declined") << int(ElevatedRunResult::Declined) << 126 << 2
                                     << QStringLiteral("User cancelled the UAC elevation request.");
    QTest::newRow("pkexec prompt declined") << int(ElevatedRunResult::Declined) << 126 << 2
                                            << QStringLiteral("User cancelled the pkexec elevation request.");
    QTest::newRow("could not start") << int(ElevatedRunResult::StartFailed) << 2 << 3
                                     << QStringLiteral("Failed to execute command as administrator. Error code: 2");
    QTest::newRow("timed out") << int(ElevatedRunResult::TimedOut) << 0 << 3
                               << QStringLiteral("Administrator process timed out.");
    QTest::newRow("job failed") << int(ElevatedRunResult::Failed) << 1 << 3
                                << QStringLiteral("ARP configuration failed with exit code: 1");
}

void TestHostArp::failedRuns()
{
    QFETCH(int, status);
    QFETCH(int, code);
    QFETCH(int, level);
    QFETCH(QString, line);

    FakeRunner runner;
    runner.outcome = {ElevatedRunResult::Status(status), code};
    // The elevation name is taken from the expected line, so no extra column is needed.
    if (line.contains(QLatin1String("pkexec")))
        runner.elevation = QStringLiteral("pkexec");
    Common::LogCapture log;
    QVERIFY(!configureHostArp(twoDutMacs(), twoDutBench(), runner));
    QCOMPARE(runner.runs, 1);
    // No table read after a failed run: verification is skipped.
    QCOMPARE(runner.reads, 0);
    QVERIFY(log.contains(level, line.toStdString()));
    QVERIFY(log.contains(3, "Failed to execute ARP configuration with administrator privileges."));
    QVERIFY(!log.contains(1, "ARP configuration executed successfully with administrator privileges."));
    QVERIFY2(QDir(m_tmp->path()).isEmpty(), "the job file outlived a failed run");
}

void TestHostArp::jobFileThatCannotBeWritten()
{
    // The temporary folder is a plain file, so nothing can be created in it.
    const QString blocker = m_tmp->filePath(QStringLiteral("not-a-folder"));
    // Creates a plain file and points TMPDIR at it. The job file cannot be created beneath a file,
    // so the runner must never run, and the log names the full intended path.
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    qputenv("TMPDIR", blocker.toUtf8());

    FakeRunner runner;
    Common::LogCapture log;
    QVERIFY(!configureHostArp(twoDutMacs(), twoDutBench(), runner));
    QCOMPARE(runner.runs, 0);
    const std::string expected = "Failed to create batch file: " + blocker.toStdString() + "/kelvaron_arp_config.bat";
    QVERIFY(log.contains(3, expected));
}

QTEST_GUILESS_MAIN(TestHostArp)
#include "tst_hostarp.moc"
