// A console whose session the board drops: while a loop runs, the session's
// sshd is killed (the library reconnects and the loop goes on), and then
// sshd goes for good (the console ends disconnected). The GUI keeps running
// throughout.

#include "boardshell.h"
#include "consoleboard.h"
#include "consoleprobe.h"
#include "e2esupport.h"
#include "kelvaronwidget.h"
#include "kelvarondutswidget.h"
#include "logcapture.h"

#include <QElapsedTimer>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

const QString Tick = QStringLiteral("tick");
const QString Lost = QStringLiteral("与交换机的连接已断开，自动重连失败，请检查网络后手动连接。");

// The longest pause between two shots of a 10 ms timer on the GUI thread.
class GapWatch : public QObject
{
public:
    GapWatch()
    {
        clock.start();
        connect(&timer, &QTimer::timeout, this, [this] {
            longest = qMax(longest, clock.restart());
        });
        timer.start(10);
    }
    QTimer timer;
    QElapsedTimer clock;
    qint64 longest = 0;
};

bool killSessions(QString *why)
{
    // The per-connection processes, not the listener: "sshd: root@notty" and
    // its privileged parent "sshd: root [priv]".
    return E2e::boardRun(QStringLiteral("board"), QStringLiteral("pkill -KILL -f '^sshd: root'; exit 0"), why);
}

} // namespace

class TestConsoleFault : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void loopSurvivesDroppedSessionThenEndsWhenBoardIsGone();

private:
    SwitchConfig bench;
};

void TestConsoleFault::initTestCase()
{
    if (!BoardShell::available())
        QSKIP(BoardShell::unavailableReason());
    QString why;
    QVERIFY2(ConsoleBoard::prepare(&bench, &why), qPrintable(why));
}

void TestConsoleFault::cleanupTestCase()
{
    if (BoardShell::available())
        E2e::boardRun(QStringLiteral("board"), QStringLiteral("\"$BOARD_RUN/sshd-restart\""));
}

void TestConsoleFault::loopSurvivesDroppedSessionThenEndsWhenBoardIsGone()
{
    Common::LogCapture log;
    KelvaronWidget tab;
    tab.setSwitchConfig(bench);
    tab.show();
    KelvaronDutWidget *console = tab.dutConsoles()->console(0);
    ConsoleProbe probe(console);
    probe.click("connectButton");
    QVERIFY(console->isSessionUp());
    // From here on nothing on the GUI thread may wait for the board (the
    // connect clicks do, by design, for one attempt).
    GapWatch gui;
    probe.loopBox()->setChecked(true);
    probe.run(QStringLiteral("echo %1; sleep 2").arg(Tick));
    QTRY_VERIFY_WITH_TIMEOUT(probe.countRows(Tick) >= 1, 10000);

    // The session drops mid-run: the library reconnects, the console says so
    // and the loop goes on, with one run per loop period.
    QString why;
    QVERIFY2(killSessions(&why), qPrintable(why));
    QTRY_VERIFY_WITH_TIMEOUT(probe.hasRow(QStringLiteral("连接已恢复。")), 30000);
    const int before = probe.countRows(Tick);
    QTRY_VERIFY_WITH_TIMEOUT(probe.countRows(Tick) >= before + 2, 15000);
    QCOMPARE(probe.countRows(QStringLiteral("连接已恢复。")), 1);
    QVERIFY(probe.errorRows().contains(QStringLiteral("命令执行完成 (退出码: -103)")));
    QCOMPARE(probe.controls(), ConsoleProbe::running());
    QVERIFY(console->isSessionUp());
    // Both the end of the dropped run and the reconnect asked for a run: only
    // one came. Each run prints one tick and ends once.
    const QStringList rows = probe.rows();
    const int recovered = rows.indexOf(QStringLiteral("连接已恢复。"));
    const QStringList after = rows.mid(recovered);
    QVERIFY(after.count(Tick) <= after.filter(QStringLiteral("命令执行完成")).size() + 1);

    // sshd goes for good: the console gives up within the library's bound
    // and ends in its disconnected state.
    QVERIFY2(E2e::boardRun(QStringLiteral("board"), QStringLiteral("kill $(cat \"$BOARD_RUN/sshd.pid\")"), &why),
             qPrintable(why));
    QVERIFY2(killSessions(&why), qPrintable(why));
    QTRY_VERIFY_WITH_TIMEOUT(probe.hasRow(Lost), 60000);
    QVERIFY(probe.errorRows().contains(Lost));
    QCOMPARE(probe.controls(), ConsoleProbe::disconnected());
    QCOMPARE(tab.dutConsoles()->tabs()->tabText(0), QStringLiteral("DUT1"));
    QVERIFY(!console->isSessionUp());
    const int ticks = probe.countRows(Tick);
    QTest::qWait(1500); // a loop period and more: no run may start
    QCOMPARE(probe.countRows(Tick), ticks);
    // Never frozen: reconnect attempts run off the GUI thread.
    gui.timer.stop();
    QVERIFY2(gui.longest < 1000, qPrintable(QStringLiteral("the GUI stood still for %1 ms").arg(gui.longest)));
    qInfo("longest gap of the 10 ms GUI timer: %lld ms", gui.longest);

    // Back on its feet, the console connects again by hand.
    QVERIFY2(E2e::boardRun(QStringLiteral("board"), QStringLiteral("\"$BOARD_RUN/sshd-restart\""), &why),
             qPrintable(why));
    probe.click("connectButton");
    QVERIFY(console->isSessionUp());
    QCOMPARE(probe.controls(), ConsoleProbe::idle());
    E2e::printLogIfFailed(log);
}

QTEST_MAIN(TestConsoleFault)
#include "tst_console_fault.moc"
