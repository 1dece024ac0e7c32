// KelvaronDUTConfig paths that end before any connection is made; the paths
// that talk to a board are in tests/e2e.

#include "commonprogressdialog.h"
#include "kelvarondutconfig.h"
#include "logcapture.h"
#include "modalanswer.h"
#include "scriptinputcheck.h"

#include <QDir>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// One recorded sigShowProcess emission, unpacked by position: the message, the progress value and
// whether it was marked as an error.
struct Line {
    QString text;
    int value;
    bool isError;
};

// Converts each emission the spy recorded into a Line, reading arguments 0, 1 and 2 as string, int
// and bool; a spy on a signal with fewer than three arguments would index past the end.
QList<Line> lines(const QSignalSpy &spy)
{
    QList<Line> out;
    for (const QList<QVariant> &args : spy)
        out.append({args.at(0).toString(), args.at(1).toInt(), args.at(2).toBool()});
    return out;
}

} // namespace

class TestKelvaronDUTConfig : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void blankIpConfiguresNothing_data();
    void blankIpConfiguresNothing();
    void blankIpInstallsNothing();
    void syncWithoutIpAsksForOne();
    void unsafeBenchIsRefusedBeforeConnecting();
    void cancelButtonSetsTheFlagAndSaysSo();
    void destructionClosesTheDialog();

private:
    // TMPDIR points here for the whole run, so cleanup() can check after every test function that
    // nothing was left behind.
    QTemporaryDir m_tmp;
};

void TestKelvaronDUTConfig::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    // Set once, before any test function, so temporary files made through the usual
    // temporary-directory lookup land in m_tmp instead of the system folder.
    qputenv("TMPDIR", m_tmp.path().toUtf8());
}

void TestKelvaronDUTConfig::cleanup()
{
    // Runs after each test function: any leftover entry fails the test that just ran, so a
    // workflow that stops early must still remove the files it created.
    QCOMPARE(QDir(m_tmp.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

void TestKelvaronDUTConfig::blankIpConfiguresNothing_data()
{
    QTest::addColumn<QString>("ip");
    // A null string and a string of only spaces and a tab must both count as no address, so the
    // address is trimmed before the empty check.
    QTest::newRow("empty") << QString();
    QTest::newRow("blanks") << QStringLiteral("  \t ");
}

void TestKelvaronDUTConfig::blankIpConfiguresNothing()
{
    QFETCH(QString, ip);
    SwitchConfig config;
    config.ip = ip;
    KelvaronDUTConfig workflow;
    QSignalSpy spy(&workflow, &KelvaronDUTConfig::sigShowProcess);
    ModalAnswer answer;
    Common::LogCapture log;

    // The refusal comes before any progress line, before the dialog is shown and without a message
    // box; only the log records it.
    QVERIFY(!workflow.configureNetwork(config));
    QVERIFY(log.contains(2, "Configure network aborted: IP address is empty."));
    QCOMPARE(spy.count(), 0);
    QVERIFY(!workflow.dialog()->isVisible());
    // Turns the event loop once so a box queued for later has its chance to appear before the
    // check that none was shown.
    QCoreApplication::processEvents();
    QVERIFY(answer.shown().isEmpty());
}

void TestKelvaronDUTConfig::blankIpInstallsNothing()
{
    SwitchConfig config;
    config.ip = QStringLiteral(" ");
    KelvaronDUTConfig workflow;
    QSignalSpy spy(&workflow, &KelvaronDUTConfig::sigShowProcess);
    ModalAnswer answer;
    // The space-only address is refused by installAutostart in the same quiet way: no progress
    // line, no dialog and no box.
    QVERIFY(!workflow.installAutostart(config));
    QCOMPARE(spy.count(), 0);
    QVERIFY(!workflow.dialog()->isVisible());
    QCoreApplication::processEvents();
    QVERIFY(answer.shown().isEmpty());
}

void TestKelvaronDUTConfig::syncWithoutIpAsksForOne()
{
    SwitchConfig config;
    // config.ip is never assigned and only a DUT entry is filled; the copy in before proves the
    // refused sync writes nothing into config.
    config.duts[0].veth.insert(QStringLiteral("192.168.10.1"), IpEntry());
    const SwitchConfig before = config;
    KelvaronDUTConfig workflow;
    ModalAnswer answer;
    QVERIFY(!workflow.syncConfigFromSwitch(config));
    // Exactly one box appears, with this title and this text and a critical icon.
    QCOMPARE(answer.titles(), QStringList({QStringLiteral("错误")}));
    QCOMPARE(answer.texts(), QStringList({QStringLiteral("请先输入交换机IP地址")}));
    QCOMPARE(answer.shown().first().icon, QMessageBox::Critical);
    QCOMPARE(config, before);
}

void TestKelvaronDUTConfig::unsafeBenchIsRefusedBeforeConnecting()
{
    // Loopback as the board: should the check ever let this bench through,
    // the connection attempt stays on this machine.
    SwitchConfig config;
    config.ip = QStringLiteral("127.0.0.1");
    // The product key chains a shell command with && and the static ARP key at 126 holds
    // backticks; unsafeScriptValues must report each of the two values once.
    config.duts[2].product.insert(QStringLiteral("192.168.68.2 && reboot"), IpEntry());
    config.duts[5].staticArp.insert(QStringLiteral("192.168.68.9`reboot`"), QStringLiteral("02:00:00:00:00:09"));
    const QStringList unsafe = unsafeScriptValues(config);
    QCOMPARE(unsafe.size(), 2);

    KelvaronDUTConfig workflow;
    QSignalSpy spy(&workflow, &KelvaronDUTConfig::sigShowProcess);
    ModalAnswer answer;
    Common::LogCapture log;
    QVERIFY(!workflow.configureNetwork(config));

    // The same text, the fixed prefix followed by the unsafe values one per line in the order
    // unsafeScriptValues gave them, goes both to the progress line and to the box.
    const QString message = QStringLiteral("配置中含有不能写入脚本的值，已拒绝配置：\n") + unsafe.join(QLatin1Char('\n'));
    const QList<Line> shown = lines(spy);
    // Only the start line at 0 and the error line at -1: the refusal follows the start notice
    // directly, before any connection step emits progress.
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown.at(0).text, QStringLiteral("[信息] 开始配置交换机 127.0.0.1 的网络..."));
    QCOMPARE(shown.at(0).value, 0);
    QCOMPARE(shown.at(1).text, QStringLiteral("[错误] ") + message);
    QCOMPARE(shown.at(1).value, -1);
    QVERIFY(shown.at(1).isError);
    QCOMPARE(answer.titles(), QStringList({QStringLiteral("配置失败")}));
    QCOMPARE(answer.texts(), QStringList({message}));
    QVERIFY(log.contains(3, "Configure network refused: 2 unsafe value(s) in the test bench"));
    // The host step never logged its start, so the refusal also comes before host configuration.
    QVERIFY(!log.contains(1, "Starting host network configuration..."));
}

void TestKelvaronDUTConfig::cancelButtonSetsTheFlagAndSaysSo()
{
    KelvaronDUTConfig workflow;
    QSignalSpy spy(&workflow, &KelvaronDUTConfig::sigShowProcess);
    // The dialog is shown first so that its buttons exist and can receive the click.
    workflow.dialog()->showDialog();
    QPushButton *cancel = nullptr;
    // Matched by exact label; if several buttons carry it, the last one found is used.
    for (QPushButton *b : workflow.dialog()->findChildren<QPushButton *>()) {
        if (b->text() == QStringLiteral("取消"))
            cancel = b;
    }
    QVERIFY(cancel);
    QTest::mouseClick(cancel, Qt::LeftButton);

    const QList<Line> shown = lines(spy);
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.first().text, QStringLiteral("[信息] 用户取消了配置操作"));
    QCOMPARE(shown.first().value, -1);
    QVERIFY(!shown.first().isError);
    // Cancel only sets the flag and emits one info line at -1 that is not an error; the dialog
    // stays open.
    QVERIFY(workflow.dialog()->isVisible());
    // A cancelled workflow runs no remote step and reports nothing: without
    // the flag the unconnected session would fail the step with a log line
    // and a box.
    ModalAnswer answer;
    Common::LogCapture log;
    QVERIFY(!workflow.runRemoteStep(QStringLiteral("true"), QStringLiteral("[信息] x"), 50, true));
    // The count is still 1: the step's own "[信息] x" progress line was never emitted.
    QCOMPARE(spy.count(), 1);
    QVERIFY(log.lines().empty());
    QCoreApplication::processEvents();
    QVERIFY(answer.shown().isEmpty());
}

void TestKelvaronDUTConfig::destructionClosesTheDialog()
{
    auto *workflow = new KelvaronDUTConfig;
    // The QPointer becomes null only when the dialog object itself is destroyed, which lets the
    // test see whether deleting the workflow also destroys its dialog.
    QPointer<CommonProgressDialog> dialog = workflow->dialog();
    dialog->showDialog();
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->windowTitle(), QStringLiteral("交换机网络配置进度"));
    delete workflow;
    QVERIFY(dialog.isNull());
}

QTEST_MAIN(TestKelvaronDUTConfig)
#include "tst_kelvarondutconfig.moc"
