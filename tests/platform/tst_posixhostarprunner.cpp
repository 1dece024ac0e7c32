/*
 * Tests PosixHostArpRunner, which runs a job file directly when running as root or else through an
 * elevator program, and reads permanent neighbour entries by running an ip program. It also checks
 * that the job content is NeighbourTable::buildPinScript's output. Each test writes small bash
 * executables into a fresh temporary directory and points the runner's Options at them, so exit
 * codes, delays and listings are set by the test. Platform's temp paths are checked to follow
 * TMPDIR.
 */
#include "neighbourtable.h"
#include "posixhostarprunner.h"
#include "temppaths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// The runner is driven with stand-ins for pkexec and ip and with harmless job
// files, so nothing here touches the machine's own neighbour table.
class TestPosixHostArpRunner : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void logNamesPkexec();
    void runElevated_data();
    void runElevated();
    void missingElevatorFailsToStart();
    void slowJobTimesOut();
    void readsPermanentEntries();
    void failingListingIsReported();
    void jobIsThePinScript();
    void tempPathsFollowTmpdir();

private:
    QString writeExecutable(const QString &name, const QByteArray &body);

    std::unique_ptr<QTemporaryDir> m_dir;
};

// QTest calls init before each test function and each data row, so every run gets a new empty
// directory and no marker file carries over.
void TestPosixHostArpRunner::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// Prepends a bash shebang and a trailing newline and makes the file owner-executable. It returns
// an empty path if the file can't be opened.
QString TestPosixHostArpRunner::writeExecutable(const QString &name, const QByteArray &body)
{
    QFile file(m_dir->filePath(name));
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write("#!/bin/bash\n" + body + "\n");
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return file.fileName();
}

void TestPosixHostArpRunner::logNamesPkexec()
{
    // The prompt on Linux is pkexec's, not Windows' UAC: the log says so.
    QCOMPARE(PosixHostArpRunner().elevationName(), QStringLiteral("pkexec"));
}

// Codes 126 and 127 from the elevator mean Declined, but 126 from a job run directly as root is
// Failed. passThrough runs the job with exec "$@", so the job's exit code becomes the elevator's.
void TestPosixHostArpRunner::runElevated_data()
{
    QTest::addColumn<bool>("asRoot");
    QTest::addColumn<QByteArray>("elevator");
    QTest::addColumn<QByteArray>("job");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("code");

    const QByteArray passThrough = "exec \"$@\"";
    QTest::newRow("root, success") << true << QByteArray() << QByteArray("exit 0")
                                   << int(ElevatedRunResult::Succeeded) << 0;
    QTest::newRow("root, job fails") << true << QByteArray() << QByteArray("exit 3")
                                     << int(ElevatedRunResult::Failed) << 3;
    QTest::newRow("root, 126 is the job's own") << true << QByteArray() << QByteArray("exit 126")
                                                << int(ElevatedRunResult::Failed) << 126;
    QTest::newRow("pkexec, success") << false << passThrough << QByteArray("exit 0")
                                     << int(ElevatedRunResult::Succeeded) << 0;
    QTest::newRow("pkexec, job fails") << false << passThrough << QByteArray("exit 1")
                                       << int(ElevatedRunResult::Failed) << 1;
    QTest::newRow("pkexec, prompt dismissed") << false << QByteArray("exit 126") << QByteArray("exit 0")
                                              << int(ElevatedRunResult::Declined) << 126;
    QTest::newRow("pkexec, not authorised") << false << QByteArray("exit 127") << QByteArray("exit 0")
                                            << int(ElevatedRunResult::Declined) << 127;
}

void TestPosixHostArpRunner::runElevated()
{
    QFETCH(bool, asRoot);
    QFETCH(QByteArray, elevator);
    QFETCH(QByteArray, job);
    QFETCH(int, status);
    QFETCH(int, code);

    PosixHostArpRunner::Options options;
    options.runAsRoot = asRoot;
    // The stand-in records that it ran, so the root case can prove it was bypassed.
    options.elevator = writeExecutable(QStringLiteral("pkexec"),
                                       "touch \"" + m_dir->filePath(QStringLiteral("elevated")).toUtf8() + "\"\n"
                                           + elevator);
    const QString jobPath = writeExecutable(QStringLiteral("job.sh"), job);

    PosixHostArpRunner runner(options);
    const ElevatedRunResult result = runner.runElevated(jobPath, 20000);
    QCOMPARE(int(result.status), status);
    QCOMPARE(result.code, code);
    QCOMPARE(QFile::exists(m_dir->filePath(QStringLiteral("elevated"))), !asRoot);
}

void TestPosixHostArpRunner::missingElevatorFailsToStart()
{
    PosixHostArpRunner::Options options;
    options.runAsRoot = false;
    options.elevator = m_dir->filePath(QStringLiteral("no-such-pkexec"));
    PosixHostArpRunner runner(options);
    // The elevator path names no file, so the runner can't start it and reports StartFailed rather
    // than an exit code.
    const ElevatedRunResult result = runner.runElevated(writeExecutable(QStringLiteral("job.sh"), "exit 0"), 5000);
    QCOMPARE(int(result.status), int(ElevatedRunResult::StartFailed));
}

void TestPosixHostArpRunner::slowJobTimesOut()
{
    PosixHostArpRunner::Options options;
    options.runAsRoot = true;
    PosixHostArpRunner runner(options);
    QElapsedTimer clock;
    clock.start();
    // The job sleeps 30 s against a 300 ms limit, so finishing well under 20 s shows the runner
    // ended the wait at the limit.
    const ElevatedRunResult result = runner.runElevated(writeExecutable(QStringLiteral("job.sh"), "sleep 30"), 300);
    QCOMPARE(int(result.status), int(ElevatedRunResult::TimedOut));
    QVERIFY2(clock.elapsed() < 20000, "the runner waited for the job instead of killing it");
}

void TestPosixHostArpRunner::readsPermanentEntries()
{
    PosixHostArpRunner::Options options;
    // The script exits 9 unless called with exactly "neigh show". Its REACHABLE row is filtered
    // out, and the prefilled "untouched" must be overwritten with the single PERMANENT row.
    options.ipProgram = writeExecutable(
        QStringLiteral("ip"),
        "[ \"$*\" = \"neigh show\" ] || exit 9\n"
        "echo '192.168.1.120 dev eth0 lladdr 02:00:00:00:00:01 REACHABLE'\n"
        "echo '192.168.10.1 dev eth0 lladdr 22:48:0a:1b:2c:3d PERMANENT'");
    PosixHostArpRunner runner(options);
    QString table = QStringLiteral("untouched");
    QVERIFY(runner.readArpTable(&table, 20000));
    QCOMPARE(table, QStringLiteral("  192.168.10.1  22-48-0a-1b-2c-3d  static"));
}

void TestPosixHostArpRunner::failingListingIsReported()
{
    PosixHostArpRunner::Options options;
    // A non-zero exit with error text and, below, a program that doesn't exist both make
    // readArpTable return false.
    options.ipProgram = writeExecutable(QStringLiteral("ip"), "echo 'Cannot open netlink socket' >&2; exit 1");
    PosixHostArpRunner runner(options);
    QString table;
    QVERIFY(!runner.readArpTable(&table, 20000));

    options.ipProgram = m_dir->filePath(QStringLiteral("no-such-ip"));
    PosixHostArpRunner missing(options);
    QVERIFY(!missing.readArpTable(&table, 20000));
}

void TestPosixHostArpRunner::jobIsThePinScript()
{
    PosixHostArpRunner runner;
    QCOMPARE(runner.jobFileName(), QStringLiteral("kelvaron_arp_config.sh"));
    const QVector<HostArpEntry> entries{{QStringLiteral("192.168.10.1"), QStringLiteral("22:48:0a:1b:2c:3d")}};
    // The first argument is passed yet the content still equals buildPinScript's output for the
    // same entries.
    QCOMPARE(runner.jobContent(QStringLiteral("@echo off"), entries), NeighbourTable::buildPinScript(entries));
}

void TestPosixHostArpRunner::tempPathsFollowTmpdir()
{
    // TMPDIR is restored before the comparisons, because a failing QCOMPARE returns early and
    // would leave it pointing at a directory deleted after the test.
    const QByteArray old = qgetenv("TMPDIR");
    qputenv("TMPDIR", m_dir->path().toUtf8());
    const QString dir = Platform::tempDirectory();
    const QString file = Platform::tempFilePath(QStringLiteral("kelvaron_config_tmp.json"));
    qputenv("TMPDIR", old);
    // Canonical paths are compared so that two spellings of the same folder, such as one through a
    // symbolic link, still match.
    QCOMPARE(QDir(dir).canonicalPath(), QDir(m_dir->path()).canonicalPath());
    QCOMPARE(file, QDir(dir).filePath(QStringLiteral("kelvaron_config_tmp.json")));
}

QTEST_GUILESS_MAIN(TestPosixHostArpRunner)
#include "tst_posixhostarprunner.moc"
