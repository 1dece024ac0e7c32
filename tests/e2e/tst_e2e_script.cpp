// The setup script's step against the sandboxed test board: the window keeps
// working while the board runs the script, its output streams into the
// progress dialog, and 取消 ends the script on the board at once.

#include "boardshell.h"
#include "commonprogressdialog.h"
#include "e2esupport.h"
#include "kelvarondutconfig.h"
#include "logcapture.h"
#include "modalanswer.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>
#include <QtTest>

using namespace E2e;

namespace {

const QString ScriptPath = QStringLiteral("/usr/local/bin/zentak/network_setup.sh");
// Unique enough to find on the board. The patterns match the sleep itself
// and every process of the session that carries the command (the wrapper,
// its watcher, the shell); "[.]" and "[-]" keep pgrep from finding the shell
// that runs it.
const QString SlowMarker = QStringLiteral("kelvaron-slow-begin");
const QString SlowSleep = QStringLiteral("sleep 30.5");
const QString SleepPattern = QStringLiteral("^sleep 30[.]5");
const QString SessionPattern = QStringLiteral("kelvaron[-]slow-begin");

// The real workflow, whose script first says a line and then takes half a
// minute before it would run the uploaded script.
class SlowScriptConfig : public KelvaronDUTConfig
{
public:
    using KelvaronDUTConfig::KelvaronDUTConfig;

protected:
    QString setupScriptCommand() const override
    {
        return QStringLiteral("echo %1 && %2 && ").arg(SlowMarker, SlowSleep) + KelvaronDUTConfig::setupScriptCommand();
    }
};

int boardProcesses(const QString &pattern)
{
    QByteArray out;
    boardRun(QStringLiteral("board"), QStringLiteral("pgrep -a -f '%1'; exit 0").arg(pattern), nullptr, &out);
    return out.count('\n');
}

} // namespace

class TestE2eScript : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void cancelStopsTheRunningScript();

private:
    QTemporaryDir m_tmp;
    std::unique_ptr<Common::LogCapture> m_log;
    SwitchConfig m_bench;
};

void TestE2eScript::initTestCase()
{
    if (!BoardShell::available())
        QSKIP(BoardShell::unavailableReason());
    QVERIFY(m_tmp.isValid());
    qputenv("TMPDIR", m_tmp.path().toUtf8());
    useBoardSettings(false);
    m_bench = loadBench(QStringLiteral("reference_bench.json"));
    QCOMPARE(m_bench.ip, BoardShell::boardIp());
}

void TestE2eScript::init()
{
    m_log = std::make_unique<Common::LogCapture>();
    QString why;
    QVERIFY2(resetBoard(&why), qPrintable(why));
}

void TestE2eScript::cleanup()
{
    if (m_log)
        printLogIfFailed(*m_log);
    m_log.reset();
    boardRun(QStringLiteral("board"), QStringLiteral("pkill -f '%1'; exit 0").arg(SessionPattern));
    QCOMPARE(tempLeftovers(), QStringList());
}

void TestE2eScript::cancelStopsTheRunningScript()
{
    SlowScriptConfig workflow;
    ProgressRecorder progress;
    ModalAnswer answer;

    // Counts while the event loop turns; a workflow that blocked the GUI
    // thread for the script would stop it.
    int ticks = 0;
    QTimer ticker;
    ticker.setInterval(10);
    connect(&ticker, &QTimer::timeout, [&ticks]() { ++ticks; });
    ticker.start();

    enum Phase { WaitingForLine, Turning, Cancelled } phase = WaitingForLine;
    int ticksAtLine = 0;
    int runningOnBoard = 0;
    QElapsedTimer sinceCancel;
    qint64 cancelToStopMs = -1;
    QTimer driver;
    driver.setInterval(20);
    connect(&driver, &QTimer::timeout, [&]() {
        if (phase == WaitingForLine && dialogOutput(&workflow).contains(SlowMarker)) {
            ticksAtLine = ticks;
            phase = Turning;
        } else if (phase == Turning && ticks >= ticksAtLine + 50) {
            runningOnBoard = boardProcesses(SleepPattern);
            phase = Cancelled;
            sinceCancel.start();
            QTest::mouseClick(buttonWithText(workflow.dialog(), QStringLiteral("取消")), Qt::LeftButton);
        }
    });
    progress.onStep = [&](const Step &step, KelvaronDUTConfig *) {
        if (step.text.startsWith(QStringLiteral("[警告] 已取消")) && sinceCancel.isValid())
            cancelToStopMs = sinceCancel.elapsed();
    };
    driver.start();

    QElapsedTimer whole;
    whole.start();
    QVERIFY(!workflow.configureNetwork(m_bench));
    driver.stop();

    QCOMPARE(int(phase), int(Cancelled));
    QCOMPARE(runningOnBoard, 1);
    QVERIFY(cancelToStopMs >= 0);
    qInfo("cancel_to_script_stopped %lld ms (whole run %lld ms, sleep on the board 30500 ms)", cancelToStopMs,
          whole.elapsed());
    // Far below the half minute the script would still have taken.
    QVERIFY2(cancelToStopMs < 5000, qPrintable(QString::number(cancelToStopMs)));

    // Nothing of the script is left on the board, and what it would have
    // done after the sleep never ran.
    // The sleep is gone at once; the watcher that ended it follows with
    // its own last KILL a second later.
    QCOMPARE(boardProcesses(SleepPattern), 0);
    QTRY_COMPARE_WITH_TIMEOUT(boardProcesses(SessionPattern), 0, 5000);
    QCOMPARE(boardProcesses(QStringLiteral("network_setup[.]sh")), 0);
    QByteArray namespaces;
    QVERIFY(boardRun(QStringLiteral("board"), QStringLiteral("ip netns list"), nullptr, &namespaces));
    QVERIFY2(!namespaces.contains("dut1"), namespaces.constData());

    QVERIFY2(answer.titles() == QStringList({QStringLiteral("已取消")}), qPrintable(boxesShown(answer)));
    QCOMPARE(answer.shown().first().icon, QMessageBox::Warning);
    QVERIFY(answer.texts().first().startsWith(QStringLiteral("已取消：交换机上的脚本已被中止，配置可能不完整")));
    QCOMPARE(progress.errorTexts(), QStringList());
    QCOMPARE(progress.values(), QList<int>({0, 5, 10, 15, 20, 25, 35, 45, 50, 60, 65, 70, 75}));
    QVERIFY(progress.texts().contains(QStringLiteral("[警告] 已取消：交换机上的脚本已被中止，配置可能不完整")));
}

QTEST_MAIN(TestE2eScript)
#include "tst_e2e_script.moc"
