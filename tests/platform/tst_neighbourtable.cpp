/*
 * Tests NeighbourTable's permanentEntriesAsArpText, which turns an ip neigh listing into ARP-style
 * text, and buildPinScript, which makes a bash script pinning address/MAC pairs. The script is
 * checked as text and by running it under bash with a scripted ip placed first on PATH. That ip
 * answers route lookups and logs every other call, so the chosen interface and the stop-on-failure
 * behaviour show in its log without touching the host table.
 */
#include "neighbourtable.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestNeighbourTable : public QObject
{
    Q_OBJECT

private slots:
    void permanentEntries_data();
    void permanentEntries();
    void pinScriptSkipsUnsafeValues();
    void pinScriptPinsOnRoutedInterface();
    void pinScriptStopsAtFirstUnroutableAddress();
};

// Output rows are a two-space indent, the address, two spaces, the MAC with colons turned to
// dashes and case kept, two spaces and "static". Rows are joined by newlines with none at the end,
// so 22:48:0a:1b:2c:3d becomes 22-48-0a-1b-2c-3d.
void TestNeighbourTable::permanentEntries_data()
{
    QTest::addColumn<QString>("listing");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("blank lines") << QStringLiteral("\n   \n\n") << QString();
    QTest::newRow("one permanent")
        << QStringLiteral("192.168.10.1 dev eth0 lladdr 22:48:0a:1b:2c:3d PERMANENT\n")
        << QStringLiteral("  192.168.10.1  22-48-0a-1b-2c-3d  static");
    // Only rows marked PERMANENT are kept; REACHABLE and STALE rows are dropped.
    QTest::newRow("learnt entries dropped")
        << QStringLiteral("192.168.1.120 dev eth0 lladdr 02:11:22:33:44:55 REACHABLE\n"
                          "192.168.1.7 dev eth0 lladdr 02:11:22:33:44:66 STALE\n"
                          "192.168.10.2 dev eth0 lladdr 22:48:aa:bb:cc:dd PERMANENT\n")
        << QStringLiteral("  192.168.10.2  22-48-aa-bb-cc-dd  static");
    // A row without an lladdr value gives nothing, even when it is PERMANENT.
    QTest::newRow("no link address") << QStringLiteral("192.168.10.3 dev eth0  FAILED\n"
                                                       "192.168.10.4 dev eth0 PERMANENT\n")
                                     << QString();
    QTest::newRow("router flag and upper case kept")
        << QStringLiteral("10.0.0.1 dev eth1 lladdr 22:48:AA:BB:CC:DD router PERMANENT")
        << QStringLiteral("  10.0.0.1  22-48-AA-BB-CC-DD  static");
    // lladdr as the last word has no value after it, so the row is dropped.
    QTest::newRow("lladdr last field")
        << QStringLiteral("10.0.0.9 dev eth1 PERMANENT lladdr") << QString();
    QTest::newRow("two, order kept")
        << QStringLiteral("192.168.10.10 dev eth0 lladdr 22:48:00:00:00:10 PERMANENT\n"
                          "192.168.10.1 dev eth0 lladdr 22:48:00:00:00:01 PERMANENT\n")
        << QStringLiteral("  192.168.10.10  22-48-00-00-00-10  static\n"
                          "  192.168.10.1  22-48-00-00-00-01  static");
}

void TestNeighbourTable::permanentEntries()
{
    QFETCH(QString, listing);
    QFETCH(QString, expected);
    QCOMPARE(NeighbourTable::permanentEntriesAsArpText(listing), expected);
}

// Entries carrying shell text in the address or the MAC are left out entirely. The dashed
// upper-case MAC is written back with colons and its case kept, so exactly two pin lines remain.
void TestNeighbourTable::pinScriptSkipsUnsafeValues()
{
    const QString script = QString::fromUtf8(NeighbourTable::buildPinScript({
        {QStringLiteral("192.168.10.1"), QStringLiteral("22:48:0a:1b:2c:3d")},
        {QStringLiteral("192.168.10.2; reboot"), QStringLiteral("22:48:0a:1b:2c:3e")},
        {QStringLiteral("192.168.10.3"), QStringLiteral("$(reboot)")},
        {QStringLiteral("192.168.10.4"), QStringLiteral("22-48-0A-1B-2C-3F")},
    }));
    QVERIFY(script.startsWith(QStringLiteral("#!/bin/bash\n")));
    QVERIFY(script.endsWith(QStringLiteral("\nexit 0\n")));
    QVERIFY(script.contains(QStringLiteral("\npin 192.168.10.1 22:48:0a:1b:2c:3d >/dev/null 2>&1 || exit 1\n")));
    QVERIFY(script.contains(QStringLiteral("\npin 192.168.10.4 22:48:0A:1B:2C:3F >/dev/null 2>&1 || exit 1\n")));
    QVERIFY(!script.contains(QStringLiteral("reboot")));
    QCOMPARE(script.count(QStringLiteral("\npin ")), 2);
}

namespace {

// A stand-in for iproute2 that routes 192.168.10.0/24 via eth7, knows no
// route for anything else and records every neighbour change.
const char *const FakeIp =
    "#!/bin/bash\n"
    "if [ \"$1 $2\" = \"route get\" ]; then\n"
    "    case \"$3\" in 192.168.10.*) echo \"$3 dev eth7 src 192.168.10.100 uid 0\"; echo \"    cache\";;\n"
    "    *) echo 'RTNETLINK answers: Network is unreachable' >&2; exit 2;; esac\n"
    "    exit 0\n"
    "fi\n"
    "echo \"$*\" >> \"$FAKE_IP_LOG\"\n";

// exitCode stays -1 when any setup step or the wait fails, so a test comparing it with 0 or 1
// fails instead of passing.
struct PinRun {
    int exitCode = -1;
    QStringList calls;
};

// Writes ip and job.sh into a temporary directory, runs the job under bash, and returns the exit
// code with the logged ip calls. calls stays empty when nothing was logged.
PinRun runPinScript(const QVector<HostArpEntry> &entries)
{
    PinRun run;
    QTemporaryDir dir;
    if (!dir.isValid())
        return run;
    QFile ip(dir.filePath(QStringLiteral("ip")));
    if (!ip.open(QIODevice::WriteOnly))
        return run;
    ip.write(FakeIp);
    ip.close();
    ip.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile job(dir.filePath(QStringLiteral("job.sh")));
    if (!job.open(QIODevice::WriteOnly))
        return run;
    job.write(NeighbourTable::buildPinScript(entries));
    job.close();

    QProcess bash;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Prepending rather than replacing PATH sends the script's ip calls to the scripted one while
    // other commands are still found.
    env.insert(QStringLiteral("PATH"), dir.path() + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
    env.insert(QStringLiteral("FAKE_IP_LOG"), dir.filePath(QStringLiteral("calls.log")));
    bash.setProcessEnvironment(env);
    bash.start(QStringLiteral("/bin/bash"), {job.fileName()});
    if (!bash.waitForFinished(20000))
        return run;
    run.exitCode = bash.exitCode();
    QFile log(dir.filePath(QStringLiteral("calls.log")));
    if (log.open(QIODevice::ReadOnly))
        run.calls = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return run;
}

} // namespace

// The scripted route lookup names eth7 for 192.168.10.x, and both calls use it, so the script
// takes the device from the route lookup.
void TestNeighbourTable::pinScriptPinsOnRoutedInterface()
{
    const PinRun run = runPinScript({{QStringLiteral("192.168.10.1"), QStringLiteral("22:48:0a:1b:2c:3d")},
                                     {QStringLiteral("192.168.10.2"), QStringLiteral("22:48:0a:1b:2c:3e")}});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.calls, QStringList({
                            QStringLiteral("neigh replace 192.168.10.1 lladdr 22:48:0a:1b:2c:3d dev eth7 nud permanent"),
                            QStringLiteral("neigh replace 192.168.10.2 lladdr 22:48:0a:1b:2c:3e dev eth7 nud permanent"),
                        }));
}

void TestNeighbourTable::pinScriptStopsAtFirstUnroutableAddress()
{
    const PinRun run = runPinScript({{QStringLiteral("192.168.10.1"), QStringLiteral("22:48:0a:1b:2c:3d")},
                                     {QStringLiteral("10.9.9.9"), QStringLiteral("22:48:0a:1b:2c:3e")},
                                     {QStringLiteral("192.168.10.3"), QStringLiteral("22:48:0a:1b:2c:3f")}});
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.calls, QStringList({
                            QStringLiteral("neigh replace 192.168.10.1 lladdr 22:48:0a:1b:2c:3d dev eth7 nud permanent"),
                        }));
}

QTEST_GUILESS_MAIN(TestNeighbourTable)
#include "tst_neighbourtable.moc"
