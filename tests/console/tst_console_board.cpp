// The DUT consoles of a test-bench tab against the sandboxed test board:
// live output of ping and iperf3 inside a DUT's namespace, loops, Stop,
// masking, saving, the tab titles and a switch-IP change.

#include "boardshell.h"
#include "consoleboard.h"
#include "consoleprobe.h"
#include "e2esupport.h"
#include "filedialogs.h"
#include "kelvaroncommandmanager.h"
#include "kelvarondutswidget.h"
#include "kelvaronwidget.h"
#include "logcapture.h"
#include "modalanswer.h"

#include <QElapsedTimer>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// The address that product1's iperf3 server binds to and that ping targets.
const QString Product1 = QStringLiteral("192.168.20.2");
// The end row a console shows after a successful run. Tests wait for it as the sign that a run
// finished.
const QString EndOk = QStringLiteral("命令执行完成 (退出码: 0)");
// Upper bound for one command to finish, used by the QTRY waits.
constexpr int CommandTimeoutMs = 30000;

// When each row that contains part reached the console's rows.
class Arrivals : public QObject
{
public:
    // Times are milliseconds since construction. One rowsInserted signal may carry several rows,
    // and each matching row is stamped with the same arrival time.
    Arrivals(KelvaronDUTLogModel *model, const QString &part)
    {
        clock.start();
        connect(model, &QAbstractItemModel::rowsInserted, this, [this, model, part](const QModelIndex &, int first, int last) {
            for (int row = first; row <= last; ++row)
                if (model->rowText(row).contains(part))
                    times << clock.elapsed();
        });
    }
    // Differences between consecutive arrivals. The list is empty with fewer than two arrivals.
    QList<qint64> gaps() const
    {
        QList<qint64> out;
        for (int i = 1; i < times.size(); ++i)
            out << times.at(i) - times.at(i - 1);
        return out;
    }
    QElapsedTimer clock;
    QList<qint64> times;
};

} // namespace

class TestConsoleBoard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void pingRepliesArriveLive();
    void iperf3IntervalsLiveOnTableCpu();
    void iperf3OnMissingCpuShowsItsError();
    void loopRepeatsFailingCommandUntilStop();
    void stopEndsRemoteProcess();
    void scriptPathIsMasked();
    void saveLogAndEmptyConsole();
    void titleMarksFollowConnectionAndRun();
    void switchIpChangeReconnectsConnectedOnly();

private:
    KelvaronDutWidget *connected(int dutIndex);

    // Filled once by prepare and handed to every fresh tab.
    SwitchConfig bench;
    // One manager, owned by the test object, lives for the whole run, so its history spans the
    // test functions.
    KelvaronCommandManager *manager = nullptr;
    // A new tab is made per test function, so console state does not carry over from one test to
    // the next.
    std::unique_ptr<KelvaronWidget> tab;
    std::unique_ptr<Common::LogCapture> log;
};

void TestConsoleBoard::initTestCase()
{
    // Skipping in initTestCase skips every test of the class.
    if (!BoardShell::available())
        QSKIP(BoardShell::unavailableReason());
    QString why;
    QVERIFY2(ConsoleBoard::prepare(&bench, &why), qPrintable(why));
    manager = new KelvaronCommandManager(this);
}

void TestConsoleBoard::init()
{
    log = std::make_unique<Common::LogCapture>();
    tab = std::make_unique<KelvaronWidget>();
    tab->setSwitchConfig(bench);
    tab->setCommandManager(manager);
    tab->resize(1000, 800);
    tab->show();
}

void TestConsoleBoard::cleanup()
{
    // The log is printed only for a failed test, and before the tab it recorded is destroyed.
    if (log)
        E2e::printLogIfFailed(*log);
    tab.reset();
    log.reset();
    // Clears the file-dialog answerer that saveLogAndEmptyConsole installs, so later tests never
    // reach it.
    FileDialogs::setAnswerer({});
}

// Makes the console the current tab before clicking Connect. The click returns after the connect
// attempt, so callers check isSessionUp right away.
KelvaronDutWidget *TestConsoleBoard::connected(int dutIndex)
{
    KelvaronDutWidget *console = tab->dutConsoles()->console(dutIndex);
    tab->dutConsoles()->tabs()->setCurrentIndex(dutIndex);
    ConsoleProbe(console).click("connectButton");
    return console;
}

void TestConsoleBoard::pingRepliesArriveLive()
{
    KelvaronDutWidget *console = connected(0);
    ConsoleProbe probe(console);
    QVERIFY(console->isSessionUp());
    QCOMPARE(probe.controls(), ConsoleProbe::idle());
    // Created before the run, so the first reply's rowsInserted is caught.
    Arrivals replies(console->logModel(), QStringLiteral("bytes from ") + Product1);

    // -c with its value before the address: -O must not split them.
    probe.run(QStringLiteral("  ping -c 3 %1 ").arg(Product1));
    // The echoed row shows the typed command trimmed, without the -O that the board receives.
    QTRY_VERIFY(probe.hasRow(QStringLiteral("执行命令: ping -c 3 %1").arg(Product1)));
    QCOMPARE(probe.controls(), ConsoleProbe::running());
    QTRY_VERIFY_WITH_TIMEOUT(probe.hasRow(EndOk), CommandTimeoutMs);

    // With -c 3, ping paces its replies about a second apart. Gaps under 500 ms would mean the
    // output arrived in one batch at the end.
    QCOMPARE(replies.times.size(), 3);
    for (qint64 gap : replies.gaps())
        QVERIFY2(gap >= 500, qPrintable(QStringLiteral("replies %1 ms apart: not live").arg(gap)));
    QCOMPARE(probe.controls(), ConsoleProbe::idle());
    // History keeps the trimmed typed text, not the rewritten command.
    QCOMPARE(manager->history().first(), QStringLiteral("ping -c 3 %1").arg(Product1));
    QVERIFY(probe.errorRows().isEmpty());
}

void TestConsoleBoard::iperf3IntervalsLiveOnTableCpu()
{
    // DUT1's CPU is 1, which a two-core machine has.
    QString why;
    // -1 makes the server serve one client and exit, and -D puts it in the background so that
    // boardRun returns.
    QVERIFY2(E2e::boardRun(QStringLiteral("product1"), QStringLiteral("iperf3 -s -1 -D -B %1").arg(Product1), &why),
             qPrintable(why));
    KelvaronDutWidget *console = connected(0);
    ConsoleProbe probe(console);
    Arrivals intervals(console->logModel(), QStringLiteral("bits/sec"));
    probe.run(QStringLiteral("iperf3 -c %1 -t 4 -i 1").arg(Product1));

    // The client itself (not the shells that start it), pinned to CPU 1.
    auto affinity = [] {
        // Anchoring at ^iperf3 -c matches only the client's own command line. taskset -pc prints
        // its affinity list last, as in ": 1".
        return BoardShell::run(QStringLiteral("board"),
                               QStringLiteral("p=$(pgrep -f '^iperf3 -c %1') && taskset -pc $p").arg(Product1))
            .out.trimmed();
    };
    QTRY_VERIFY_WITH_TIMEOUT(!affinity().isEmpty(), 10000);
    QVERIFY2(affinity().endsWith(": 1"), affinity().constData());

    QTRY_VERIFY_WITH_TIMEOUT(probe.hasRow(EndOk), CommandTimeoutMs);
    // Four interval lines and the two summary lines; the intervals came one
    // by one.
    QVERIFY2(intervals.times.size() >= 4, qPrintable(probe.rows().join('\n')));
    // Index 3 is the fourth matching line. Four one-second intervals arriving within 1500 ms would
    // mean delivery in a batch.
    QVERIFY2(intervals.times.at(3) - intervals.times.at(0) >= 1500,
             qPrintable(QStringLiteral("interval lines within %1 ms: not live")
                            .arg(intervals.times.at(3) - intervals.times.at(0))));
}

void TestConsoleBoard::iperf3OnMissingCpuShowsItsError()
{
    // CPU ids start at 0, so more than 6 threads means CPU 6 exists. Otherwise DUT5 (index 4),
    // pinned to CPU 6, gets an affinity error from iperf3.
    if (QThread::idealThreadCount() > 6)
        QSKIP("this machine has CPU 6: DUT5's pinning would work");
    KelvaronDutWidget *console = connected(4);
    ConsoleProbe probe(console);
    probe.run(QStringLiteral("iperf3 -c %1 -t 1").arg(Product1));
    // Waits for any end row, since this run must not end with EndOk.
    QTRY_VERIFY_WITH_TIMEOUT(probe.countRowsContaining(QStringLiteral("命令执行完成")) == 1, CommandTimeoutMs);
    QVERIFY2(probe.errorRows().filter(QStringLiteral("affinity")).size() == 1, qPrintable(probe.rows().join('\n')));
    QVERIFY(!probe.hasRow(EndOk));
    QCOMPARE(probe.controls(), ConsoleProbe::idle());
}

void TestConsoleBoard::loopRepeatsFailingCommandUntilStop()
{
    KelvaronDutWidget *console = connected(1);
    ConsoleProbe probe(console);
    // Checked before the run, so the command starts as a loop.
    probe.loopBox()->setChecked(true);
    probe.run(QStringLiteral("ls /no/such/file"));
    QTRY_VERIFY(probe.hasRow(QStringLiteral("循环执行命令: ls /no/such/file")));
    const QString end = QStringLiteral("命令执行完成 (退出码: 2)");
    // ls exits 2 for a missing file, and the loop goes on after a failure. Three end rows mean at
    // least three runs.
    QTRY_VERIFY_WITH_TIMEOUT(probe.countRows(end) >= 3, CommandTimeoutMs);
    QCOMPARE(probe.controls(), ConsoleProbe::running());
    // Every one of these non-zero end rows is shown in red.
    QCOMPARE(probe.errorRows().count(end), probe.countRows(end));
    QVERIFY(probe.errorRows().filter(QStringLiteral("No such file")).size() >= 3);
    // The tab title carries a second mark while a command runs.
    QCOMPARE(tab->dutConsoles()->tabs()->tabText(1), QStringLiteral("DUT2 ● ◉"));

    probe.click("stopButton");
    QTRY_VERIFY(probe.hasRow(QStringLiteral("手动停止循环命令执行。")));
    QCOMPARE(probe.controls(), ConsoleProbe::idle());
    // Counted right after Stop. The run in flight may still end once, hence the +1 below.
    const int runs = probe.countRows(end);
    // Nothing is scheduled any more: after two loop periods at most the end
    // of the run that Stop met has come.
    QTest::qWait(2 * KelvaronDutWidget::LoopPauseMs + 500);
    QVERIFY(probe.countRows(end) <= runs + 1);
    QCOMPARE(tab->dutConsoles()->tabs()->tabText(1), QStringLiteral("DUT2 ●"));
    // However often the loop ran, the command enters history once.
    QCOMPARE(manager->history().count(QStringLiteral("ls /no/such/file")), 1);
}

void TestConsoleBoard::stopEndsRemoteProcess()
{
    KelvaronDutWidget *console = connected(2);
    ConsoleProbe probe(console);
    // A background sleep and a foreground one. Stop must also end the backgrounded child, which
    // killing only the foreground process would leave behind.
    probe.run(QStringLiteral("bash -c 'sleep 3001 & sleep 3002; wait'"));
    // The pattern matches both sleep 3001 and sleep 3002.
    QTRY_VERIFY_WITH_TIMEOUT(ConsoleBoard::processCount(QStringLiteral("sleep 300")) >= 2, 10000);
    probe.click("stopButton");
    QTRY_VERIFY(probe.hasRow(QStringLiteral("手动停止命令执行。")));
    QTRY_VERIFY_WITH_TIMEOUT(probe.countRowsContaining(QStringLiteral("命令执行完成")) == 1, CommandTimeoutMs);
    // The whole group, the child in the background included.
    QTRY_COMPARE_WITH_TIMEOUT(ConsoleBoard::processCount(QStringLiteral("sleep 300")), 0, 10000);
    QCOMPARE(probe.controls(), ConsoleProbe::idle());
}

void TestConsoleBoard::scriptPathIsMasked()
{
    QString why;
    // Puts a script at the masked path, so its output shows while the path itself must stay
    // hidden.
    QVERIFY2(E2e::boardRun(QStringLiteral("board"),
                           QStringLiteral("echo 'echo from-the-script' > /usr/local/bin/zentak/network_setup.sh"), &why),
             qPrintable(why));
    KelvaronDutWidget *console = connected(3);
    ConsoleProbe probe(console);
    probe.run(QStringLiteral("ls /usr/local/bin/zentak/network_setup.sh; bash /usr/local/bin/zentak/network_setup.sh"));
    QTRY_VERIFY_WITH_TIMEOUT(probe.hasRow(EndOk), CommandTimeoutMs);
    // The output of ls, which is the path, is shown masked.
    QTRY_VERIFY(probe.hasRow(QStringLiteral("***")));
    QTRY_VERIFY(probe.hasRow(QStringLiteral("from-the-script")));
    QTRY_VERIFY(probe.hasRow(QStringLiteral("执行命令: ls *** bash ***"))); // the path took its ";" along
    for (const QString &row : probe.rows())
        QVERIFY2(!row.contains(QStringLiteral("zentak")) && !row.contains(QStringLiteral("network_setup")),
                 qPrintable(row));
}

void TestConsoleBoard::saveLogAndEmptyConsole()
{
    QTemporaryDir dir;
    int asked = 0;
    const QString path = dir.filePath(QStringLiteral("dut1.txt"));
    FileDialogs::setAnswerer([&asked, path](const FileDialogs::Request &) {
        ++asked;
        return path;
    });
    ModalAnswer answer;
    // Console index 5 was never connected and holds no rows. Save asks for no file and shows no
    // message.
    ConsoleProbe(tab->dutConsoles()->console(5)).click("saveButton");
    QCOMPARE(asked, 0);
    QVERIFY(answer.shown().isEmpty());

    KelvaronDutWidget *console = connected(0);
    ConsoleProbe probe(console);
    probe.run(QStringLiteral("echo first; echo second >&2"));
    QTRY_VERIFY_WITH_TIMEOUT(probe.hasRow(EndOk), CommandTimeoutMs);
    probe.click("saveButton");
    QCOMPARE(asked, 1);
    QCOMPARE(answer.titles(), QStringList{QStringLiteral("保存成功")});
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The saved file is a header and then the rows. Its first line is 80 '#', index 10 holds fixed
    // text and log rows start at index 12.
    const QStringList lines = QString::fromLocal8Bit(file.readAll()).split(QLatin1Char('\n'));
    QCOMPARE(lines.at(0), QString(80, QLatin1Char('#')));
    QCOMPARE(lines.at(10), QStringLiteral("Vorn Bench"));
    const QStringList rows = lines.mid(12);
    // Each row is a level tag, a 12-character time stamp and the text. stdout and stderr are saved
    // under different tags.
    QVERIFY(rows.filter(QRegularExpression(QStringLiteral("^\\[信息\\] \\[[0-9:.]{12}\\] first$"))).size() == 1);
    QVERIFY(rows.filter(QRegularExpression(QStringLiteral("^\\[错误\\] \\[[0-9:.]{12}\\] second$"))).size() == 1);
    QVERIFY(rows.filter(QRegularExpression(QStringLiteral("^\\[信息\\] \\[[0-9:.]{12}\\] 已成功连接到交换机。$"))).size() == 1);
}

void TestConsoleBoard::titleMarksFollowConnectionAndRun()
{
    QTabWidget *tabs = tab->dutConsoles()->tabs();
    // No mark while disconnected, one after connecting and a second while a command runs. The
    // titles change with the clicks themselves, since they are compared without waiting.
    QCOMPARE(tabs->tabText(2), QStringLiteral("DUT3"));
    KelvaronDutWidget *console = connected(2);
    ConsoleProbe probe(console);
    QCOMPARE(tabs->tabText(2), QStringLiteral("DUT3 ●"));
    probe.run(QStringLiteral("sleep 30"));
    QCOMPARE(tabs->tabText(2), QStringLiteral("DUT3 ● ◉"));
    probe.click("stopButton");
    // Stop alone does not drop the run mark. The run's end row comes first.
    QTRY_VERIFY_WITH_TIMEOUT(probe.countRowsContaining(QStringLiteral("命令执行完成")) == 1, CommandTimeoutMs);
    QCOMPARE(tabs->tabText(2), QStringLiteral("DUT3 ●"));
    probe.click("disconnectButton");
    QCOMPARE(tabs->tabText(2), QStringLiteral("DUT3"));
    QTRY_VERIFY(probe.hasRow(QStringLiteral("已断开与交换机的连接。")));
    QCOMPARE(probe.controls(), ConsoleProbe::disconnected());
}

void TestConsoleBoard::switchIpChangeReconnectsConnectedOnly()
{
    // A second address of the board, so that the new IP reaches the same sshd.
    const QString second = QStringLiteral("192.168.1.121");
    QString why;
    // ip addr replace also succeeds when the address already exists, so a rerun does not fail
    // here.
    QVERIFY2(E2e::boardRun(QStringLiteral("board"), QStringLiteral("ip addr replace %1/24 dev br0").arg(second), &why),
             qPrintable(why));
    KelvaronDutWidget *on = connected(3);
    ConsoleProbe onProbe(on);
    KelvaronDutWidget *off = tab->dutConsoles()->console(5);
    ConsoleProbe offProbe(off);

    // Only consoles with a live session reconnect, so console index 5 stays untouched.
    tab->onSwitchIPChanged(bench.ip, second);
    QCOMPARE(tab->switchConfig().ip, second);
    QTRY_VERIFY(onProbe.hasRow(QStringLiteral("重连成功。")));
    QTRY_VERIFY(onProbe.hasRow(QStringLiteral("交换机IP已更改，尝试连接中...")));
    QCOMPARE(onProbe.controls(), ConsoleProbe::idle());
    // SSH_CONNECTION holds client IP, client port, server IP and server port. Matching the server
    // part proves that the session now reaches the new address on port 22.
    onProbe.run(QStringLiteral("echo \"peer ${SSH_CONNECTION}\""));
    QTRY_VERIFY_WITH_TIMEOUT(onProbe.hasRow(EndOk), CommandTimeoutMs);
    QVERIFY2(onProbe.rows().filter(QRegularExpression(QStringLiteral("^peer \\S+ \\d+ %1 22$").arg(QRegularExpression::escape(second)))).size() == 1,
             qPrintable(onProbe.rows().join('\n')));
    QVERIFY(offProbe.rows().isEmpty());
    QCOMPARE(offProbe.controls(), ConsoleProbe::disconnected());

    // An address nobody answers on: the connected console gives up and says so.
    tab->onSwitchIPChanged(second, QStringLiteral("192.168.1.250"));
    // The longer wait leaves room for the failed connect attempt to run its course.
    QTRY_VERIFY_WITH_TIMEOUT(onProbe.hasRow(QStringLiteral("连接交换机失败，请稍后手动连接。")), 15000);
    QCOMPARE(onProbe.controls(), ConsoleProbe::disconnected());
    // The title loses its mark together with the session.
    QCOMPARE(tab->dutConsoles()->tabs()->tabText(3), QStringLiteral("DUT4"));
    QVERIFY(offProbe.rows().isEmpty());
}

QTEST_MAIN(TestConsoleBoard)
#include "tst_console_board.moc"
