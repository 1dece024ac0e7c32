// Command rewriting for the DUT consoles: the namespace prefix, ping's -O and
// the iperf CPU pinning, as the board receives them.

#include "commandrewrite.h"
#include "logcapture.h"

#include <QtTest>

// Table-driven checks of rewriteConsoleCommand, classifyConsoleCommand and iperfCpuForDut, plus
// the log lines that rewriting emits. They need no GUI.
class TestCommandRewrite : public QObject
{
    Q_OBJECT

private slots:
    void rewrite_data();
    void rewrite();
    void classify_data();
    void classify();
    void cpuTable();
    void namespaceLogLines_data();
    void namespaceLogLines();
};

void TestCommandRewrite::rewrite_data()
{
    QTest::addColumn<int>("dut");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("sent");

    // The worked table.
    QTest::newRow("ping") << 1 << "ping 192.168.1.1" << "ip netns exec dut1 ping -O 192.168.1.1";
    // The exact word iperf is wrapped in taskset with the DUT's CPU from the table: DUT2 gives CPU
    // 2.
    QTest::newRow("iperf") << 2 << "iperf -s" << "ip netns exec dut2 taskset -c 2 iperf -s";
    // iperf3 instead gets -A appended with the table's CPU. DUT5's entry is 6.
    QTest::newRow("iperf3 dut5 cpu6") << 5 << "iperf3 -c 192.168.1.10" << "ip netns exec dut5 iperf3 -c 192.168.1.10 -A 6";
    // A trailing bare -A receives the CPU as its value: DUT6 gives 7.
    QTest::newRow("iperf3 -A last") << 6 << "iperf3 -s -A" << "ip netns exec dut6 iperf3 -s -A 7";
    // A typed namespace is replaced by the console's own, not nested inside it.
    QTest::newRow("other namespace") << 3 << "ip netns exec dut1 ifconfig" << "ip netns exec dut3 ifconfig";
    QTest::newRow("plain") << 4 << "ls -l /tmp" << "ip netns exec dut4 ls -l /tmp";

    // Edge cases.
    QTest::newRow("PING upper case") << 1 << "PING 10.0.0.1" << "ip netns exec dut1 PING 10.0.0.1";
    QTest::newRow("IPERF3 upper case") << 2 << "IPERF3 -c x" << "ip netns exec dut2 IPERF3 -c x";
    // When -O is already present, runs of blanks collapse to single spaces and no second -O is
    // added.
    QTest::newRow("own -O, blanks") << 1 << "ping   10.0.0.1    -O" << "ip netns exec dut1 ping 10.0.0.1 -O";
    // -O lands before the host, and options after the host stay where they are.
    QTest::newRow("options after host") << 1 << "ping 10.0.0.1 -c 4" << "ip netns exec dut1 ping -O 10.0.0.1 -c 4";
    // -O goes just before the first non-option word, here after -4.
    QTest::newRow("flag before host") << 1 << "ping -4 10.0.0.1" << "ip netns exec dut1 ping -4 -O 10.0.0.1";
    // With no host at all, -O is appended at the end.
    QTest::newRow("ping alone") << 1 << "ping" << "ip netns exec dut1 ping -O";
    QTest::newRow("only options") << 1 << "ping -q" << "ip netns exec dut1 ping -q -O";
    // -O never lands between an option and its value: "ping -c -O 3 host"
    // is refused by ping.
    QTest::newRow("count before host") << 1 << "ping -c 3 10.0.0.1" << "ip netns exec dut1 ping -c 3 -O 10.0.0.1";
    QTest::newRow("two valued options") << 2 << "ping -i 0.5 -W 1 10.0.0.1"
                                        << "ip netns exec dut2 ping -i 0.5 -W 1 -O 10.0.0.1";
    // -c3 carries its value, so the next word is taken as the host.
    QTest::newRow("attached value") << 1 << "ping -c3 10.0.0.1" << "ip netns exec dut1 ping -c3 -O 10.0.0.1";
    // A valued option that lacks its value still gets -O after it.
    QTest::newRow("value missing") << 1 << "ping -c" << "ip netns exec dut1 ping -c -O";
    // An explicit -A is kept as typed and nothing is appended.
    QTest::newRow("iperf3 keeps its cpu") << 1 << "iperf3 -A 3 -c 10.0.0.2" << "ip netns exec dut1 iperf3 -A 3 -c 10.0.0.2";
    // For iperf3 the words are rejoined with single blanks. The next row shows that iperf instead
    // keeps the typed text after taskset.
    QTest::newRow("iperf3 blanks rejoined") << 3 << "iperf3  -c   h" << "ip netns exec dut3 iperf3 -c h -A 3";
    QTest::newRow("iperf text as typed") << 4 << "iperf  -c h" << "ip netns exec dut4 taskset -c 4 iperf  -c h";
    // Only the words iperf and iperf3 are pinned, so iperf2 passes with the prefix alone.
    QTest::newRow("iperf2 unchanged") << 1 << "iperf2 -s" << "ip netns exec dut1 iperf2 -s";
    // DUT9 lies outside the table and falls back to CPU 1, like the edge cases in cpuTable.
    QTest::newRow("out of table cpu 1") << 9 << "iperf3 -s" << "ip netns exec dut9 iperf3 -s -A 1";
    QTest::newRow("own namespace") << 3 << "ip netns exec dut3 ip addr" << "ip netns exec dut3 ip addr";
    // A prefix without a namespace name is left untouched. namespaceLogLines expects it to be
    // logged as invalid.
    QTest::newRow("prefix alone") << 2 << "ip netns exec" << "ip netns exec";
    // Every occurrence of the prefix is redirected, not only the first.
    QTest::newRow("every occurrence") << 2 << "ip netns exec dut1 ls; ip netns exec dut1 ps"
                                      << "ip netns exec dut2 ls; ip netns exec dut2 ps";
    // Once a typed prefix is replaced, the ping behind it gets no -O.
    QTest::newRow("prefixed ping rewritten") << 4 << "ip netns exec dut1 ping 1.2.3.4"
                                             << "ip netns exec dut4 ping 1.2.3.4";
}

void TestCommandRewrite::rewrite()
{
    QFETCH(int, dut);
    QFETCH(QString, typed);
    QFETCH(QString, sent);
    QCOMPARE(rewriteConsoleCommand(dut, typed), sent);
}

void TestCommandRewrite::classify_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("kind");
    QTest::newRow("empty") << "" << int(ConsoleCommandClass::None);
    QTest::newRow("blank") << "   \t" << int(ConsoleCommandClass::None);
    QTest::newRow("ping") << "  ping x" << int(ConsoleCommandClass::Ping);
    // Classification needs the whole word ping but only the prefix iperf, so pingx is None while
    // iperfx is Iperf.
    QTest::newRow("pingx") << "pingx" << int(ConsoleCommandClass::None);
    QTest::newRow("iperf3") << "iperf3 -s" << int(ConsoleCommandClass::Iperf);
    QTest::newRow("iperfx") << "iperfx" << int(ConsoleCommandClass::Iperf);
    // Matching is case-sensitive.
    QTest::newRow("Iperf") << "Iperf3" << int(ConsoleCommandClass::None);
    // Only the first word counts, so a ping behind another word is None.
    QTest::newRow("later ping") << "sudo ping x" << int(ConsoleCommandClass::None);
}

void TestCommandRewrite::classify()
{
    QFETCH(QString, command);
    QFETCH(int, kind);
    QCOMPARE(int(classifyConsoleCommand(command)), kind);
}

void TestCommandRewrite::cpuTable()
{
    // The index is the DUT number: 0 and 1 both give 1, 4 gives 4, 5 gives 6 (5 is skipped) and 7
    // wraps back to 1.
    const QList<int> expected{1, 1, 2, 3, 4, 6, 7, 1};
    for (int dut = 0; dut <= 7; ++dut)
        QCOMPARE(iperfCpuForDut(dut), expected.at(dut));
    // Negative numbers fall back to 1 as well.
    QCOMPARE(iperfCpuForDut(-3), 1);
}

void TestCommandRewrite::namespaceLogLines_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("logged");
    QTest::newRow("invalid") << "ip netns exec" << "Command invalid format";
    QTest::newRow("other") << "ip netns exec dut1 ls"
                           << "Command uses different namespace (dut1), replacing with current namespace (dut2)";
    QTest::newRow("own") << "ip netns exec dut2 ls" << "";
    QTest::newRow("plain") << "ls" << "";
}

void TestCommandRewrite::namespaceLogLines()
{
    QFETCH(QString, typed);
    QFETCH(QString, logged);
    Common::LogCapture log;
    // The DUT is fixed at 2, so dut1 in a typed prefix counts as foreign.
    rewriteConsoleCommand(2, typed);
    int warnings = 0;
    // Lines at level 2 are counted: exactly one is expected for an invalid or foreign prefix, and
    // none otherwise.
    for (const Common::LogLine &line : log.lines())
        warnings += line.level == 2;
    QCOMPARE(warnings, logged.isEmpty() ? 0 : 1);
    if (!logged.isEmpty())
        QCOMPARE(log.count(2, logged.toStdString()), 1);
}

QTEST_GUILESS_MAIN(TestCommandRewrite)
#include "tst_commandrewrite.moc"
