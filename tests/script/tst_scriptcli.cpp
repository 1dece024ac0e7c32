/*
 * Runs the command-line tool built with the tests as a child process and checks its exit code,
 * standard output and standard error exactly. The script subcommand must print the reference
 * script for a bench, refuse a bench that holds unsafe values with exit 1 and a list on standard
 * error, and warn about MACs it leaves out. Misuse gives exit 2 and a usage line, and veth-macs
 * prints one name and MAC per line.
 */
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QString dataPath(const char *name)
{
    return QStringLiteral(KELVARON_TEST_DATA_DIR "/") + QString::fromLatin1(name);
}

QByteArray fixture(const char *name)
{
    QFile f(dataPath(name));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", name);
    return f.readAll();
}

struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Waits up to 30 s; on a timeout the process is killed and a Run with exit code -1 and no output
// is returned, so a hung tool fails the exit-code comparison instead of blocking the run. A crash
// also gives -1, because the exit code has meaning only after a normal exit.
Run cli(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral(KELVARON_CLI), args);
    Run r;
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished(5000);
        return r;
    }
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

} // namespace

class TestScriptCli : public QObject
{
    Q_OBJECT

private slots:
    void scriptOfSwitchConfiguration_data();
    void scriptOfSwitchConfiguration();
    void scriptWithoutIrqBinding();
    void refusesUnsafeValues();
    void leavesOutBadMacsWithAWarning_data();
    void leavesOutBadMacsWithAWarning();
    void refusesUnreadableFile();
    void badUsage_data();
    void badUsage();
    void vethMacs();
};

void TestScriptCli::scriptOfSwitchConfiguration_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("switch configuration") << dataPath("reference_bench.json");
    // Its second test bench holds an unsafe value; only the first counts.
    QTest::newRow("first bench of a workspace") << dataPath("reference_workspace.json");
}

void TestScriptCli::scriptOfSwitchConfiguration()
{
    QFETCH(QString, file);
    const Run r = cli({QStringLiteral("script"), file});
    // Standard error is compared first, so any warning or refusal text shows up in the failure
    // message.
    QCOMPARE(r.err, QByteArray());
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, fixture("reference_script.sh"));
}

void TestScriptCli::scriptWithoutIrqBinding()
{
    const QByteArray withIrq = fixture("reference_script.sh");
    // The expected text is cut the same way as in the generator test, so --no-irq must produce
    // exactly the generator's output with the IRQ section turned off. from > 0 makes sure the
    // banner exists and is not at the very start.
    const int from = withIrq.indexOf("# ============= 6.");
    const int to = withIrq.indexOf("log \"Script execution completed successfully.\"");
    QVERIFY(from > 0 && to > from);
    const QByteArray expected = withIrq.left(from)
        + "# Network optimization (IRQ binding) is disabled in settings.\n\n" + withIrq.mid(to);

    const Run r = cli({QStringLiteral("script"), QStringLiteral("--no-irq"), dataPath("reference_bench.json")});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, expected);
}

void TestScriptCli::refusesUnsafeValues()
{
    const Run r = cli({QStringLiteral("script"), dataPath("unsafe_bench.json")});
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.out, QByteArray());
    const QList<QByteArray> lines = r.err.split('\n');
    QVERIFY2(lines.value(0).startsWith("kelvaron-cli: refused: "), r.err.constData());
    // The refused values follow the first line, one per line and indented by two blanks, with line
    // feeds written as \n so each stays on one line; the split leaves an empty last element for
    // the final newline.
    QCOMPARE(lines.mid(1),
             QList<QByteArray>({"  DUT1 route 1 vethIP: 192.168.10.1\\nreboot",
                                "  DUT1 route 1 productIP: $(reboot)",
                                "  DUT3 veth: 192.168.1.2; reboot",
                                ""}));
}

void TestScriptCli::leavesOutBadMacsWithAWarning_data()
{
    QTest::addColumn<QString>("switchIp");
    // The switch IP never reaches the script, whatever it holds.
    QTest::newRow("host name") << QStringLiteral("board.local");
    QTest::newRow("empty") << QString();
}

void TestScriptCli::leavesOutBadMacsWithAWarning()
{
    QFETCH(QString, switchIp);
    QFile fixtureFile(dataPath("mac_left_out_bench.json"));
    QVERIFY(fixtureFile.open(QIODevice::ReadOnly));
    QByteArray text = fixtureFile.readAll();
    // Writes a temporary copy of the fixture with the row's switch address; the replace works only
    // while the fixture spells the key and value exactly like this.
    text.replace("\"ip\": \"board.local\"", "\"ip\": \"" + switchIp.toUtf8() + "\"");
    QTemporaryDir dir;
    QFile bench(dir.filePath(QStringLiteral("bench.json")));
    QVERIFY(bench.open(QIODevice::WriteOnly));
    bench.write(text);
    bench.close();

    const Run r = cli({QStringLiteral("script"), bench.fileName()});
    QCOMPARE(r.exitCode, 0);
    // Each left-out MAC gives one warning line, and the exit code stays 0.
    QCOMPARE(r.err, QByteArray("kelvaron-cli: warning: invalid MAC left out of the script: DUT1 ethMAC: $(reboot)\n"
                               "kelvaron-cli: warning: invalid MAC left out of the script: "
                               "DUT1 static ARP MAC of 192.168.20.9: aa:bb:cc:dd:ee:ff; reboot\n"));
    QVERIFY2(r.out.contains("ip netns exec dut1 ip neigh add 192.168.20.7 lladdr 02:00:00:00:20:07 dev eth1 nud permanent\n"),
             r.out.constData());
    QVERIFY(!r.out.contains("reboot)"));
    QVERIFY(!r.out.contains("192.168.20.9"));
    QVERIFY(!r.out.contains("set dev eth1 address"));
}

void TestScriptCli::refusesUnreadableFile()
{
    const Run r = cli({QStringLiteral("script"), QStringLiteral("no-such-file.json")});
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.out, QByteArray());
    QVERIFY2(r.err.contains("Unable to open file: no-such-file.json"), r.err.constData());
}

void TestScriptCli::badUsage_data()
{
    QTest::addColumn<QStringList>("args");
    // Each row is a malformed command line: a missing file, an extra file or an unknown flag.
    QTest::newRow("script without file") << QStringList{QStringLiteral("script")};
    QTest::newRow("script with only the flag") << QStringList{QStringLiteral("script"), QStringLiteral("--no-irq")};
    QTest::newRow("script with two files") << QStringList{QStringLiteral("script"), QStringLiteral("a"), QStringLiteral("b")};
    QTest::newRow("script with unknown flag") << QStringList{QStringLiteral("script"), QStringLiteral("--irq")};
    QTest::newRow("veth-macs without file") << QStringList{QStringLiteral("veth-macs")};
}

void TestScriptCli::badUsage()
{
    QFETCH(QStringList, args);
    const Run r = cli(args);
    QCOMPARE(r.exitCode, 2);
    QCOMPARE(r.out, QByteArray());
    QVERIFY(r.err.startsWith("usage: "));
}

void TestScriptCli::vethMacs()
{
    // Worked out with md5sum over name + salt.
    const Run r = cli({QStringLiteral("veth-macs"), dataPath("reference_bench.json")});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QByteArray("veth-dut1 22:48:b9:50:84:ad\n"
                               "veth-dut2 22:48:b3:04:4a:da\n"
                               "veth-dut3 22:48:2c:01:66:cc\n"
                               "veth-dut4 22:48:e1:52:e3:5d\n"
                               "veth-dut5 22:48:ac:9c:7a:a3\n"
                               "veth-dut6 22:48:d3:2f:6e:14\n"));
}

QTEST_GUILESS_MAIN(TestScriptCli)
#include "tst_scriptcli.moc"
