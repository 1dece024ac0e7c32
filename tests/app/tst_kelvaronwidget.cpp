/*
 * Tests the switch-configuration tab KelvaronWidget with no board attached. Covered are its
 * default diagram and lower console pane, the IP field feeding the config, JSON import and export,
 * the route buttons' order of checks, and the warnings and questions that come before configure
 * and sync. File dialogs are answered through FileDialogs::setAnswerer and message boxes through
 * ModalAnswer, so each click runs to its end inside the test. For configure and sync, the
 * BusyBench subclass replaces the workflows with a run that spins an event loop. This lets tests
 * act from inside a running workflow to check that the pane locks, that no second run starts, and
 * that a failed run still unlocks the pane.
 */
#include "busybench.h"
#include "filedialogs.h"
#include "kelvarondutswidget.h"
#include "kelvaronsettings.h"
#include "kelvaronwidget.h"
#include "modalanswer.h"
#include "modaldialogdriver.h"

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

namespace {

// Builds a path in the fixture folder named by KELVARON_TEST_DATA_DIR, a string literal joined to
// the slash at compile time.
QString dataFile(const char *name)
{
    return QStringLiteral(KELVARON_TEST_DATA_DIR "/") + QLatin1String(name);
}

// Returns the file's bytes, or an empty array when it cannot be opened, so a missing export
// compares unequal to the fixture.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The IP field is found by object name; the other controls are found by their text.
QLineEdit *ipEdit(KelvaronWidget &w)
{
    return w.findChild<QLineEdit *>(QStringLiteral("ipEdit"));
}

// First push button under parent whose text matches exactly; null when none does.
QPushButton *button(QWidget *parent, const QString &text)
{
    for (QPushButton *b : parent->findChildren<QPushButton *>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// Each DUT's box is titled DUT plus its one-based number, so index 0 finds DUT1.
QGroupBox *dutBox(KelvaronWidget &w, int dutIndex)
{
    for (QGroupBox *box : w.findChildren<QGroupBox *>())
        if (box->title() == QStringLiteral("DUT%1").arg(dutIndex + 1))
            return box;
    return nullptr;
}

// All route buttons share one text, so the search is confined to that DUT's own box.
QPushButton *routeButton(KelvaronWidget &w, int dutIndex)
{
    return button(dutBox(w, dutIndex), QStringLiteral("—路由—"));
}

// Every tool tip of the tab, so a test can see that none changed.
QStringList allToolTips(KelvaronWidget &w)
{
    QStringList tips;
    for (QPushButton *b : w.findChildren<QPushButton *>())
        tips << b->text() + QLatin1Char('=') + b->toolTip();
    return tips;
}

// The widgets of the config pane a user could reach while a workflow runs.
QList<QWidget *> paneControls(KelvaronWidget &w)
{
    // The IP field, the four action buttons, the host, DUT1's veth and route buttons and product
    // button 6.
    return {ipEdit(w),
            button(&w, QStringLiteral("导入")),
            button(&w, QStringLiteral("配置")),
            button(&w, QStringLiteral("导出")),
            button(&w, QStringLiteral("同步")),
            button(&w, QStringLiteral("主机")),
            button(dutBox(w, 0), QStringLiteral("veth1")),
            routeButton(w, 0),
            button(&w, QStringLiteral("产品6"))};
}

// Names each enabled pane control by button text, or by object name for the IP field; an empty
// list means all are locked.
QStringList enabledControls(KelvaronWidget &w)
{
    QStringList names;
    for (QWidget *control : paneControls(w)) {
        const auto *b = qobject_cast<QPushButton *>(control);
        if (control->isEnabled())
            names << (b ? b->text() : control->objectName());
    }
    return names;
}

// Loads bench.json through the settings loader; qFatal aborts the whole run if it fails, since
// several tests compare against this config.
SwitchConfig benchFromFixture()
{
    SwitchConfig config;
    if (!KelvaronSettings::instance()->loadSwitchConfigFile(dataFile("bench.json"), config))
        qFatal("fixture bench.json does not load");
    return config;
}

} // namespace

class TestKelvaronWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void startsWithDefaultBenchAndFullDiagram();
    void ipFieldTrimsIntoConfig_data();
    void ipFieldTrimsIntoConfig();
    void importGoodFileUpdatesFieldAndToolTips();
    void importBadFileKeepsEverything_data();
    void importBadFileKeepsEverything();
    void importCancelledDoesNothing();
    void exportWritesTheSwitchConfigJson();
    void exportFailureSaysSo();
    void routeButtonChecksListsInOrder_data();
    void routeButtonChecksListsInOrder();
    void configureWithEmptyIpWarnsWithoutAsking();
    void configureAsksForConfirmation();
    void returnOnTheQuestionsStartsNothing_data();
    void returnOnTheQuestionsStartsNothing();
    void misreadSwitchIpIsRefusedBeforeAsking_data();
    void misreadSwitchIpIsRefusedBeforeAsking();
    void syncWithEmptyIpWarnsWithoutAsking();
    void syncAsksNamingTheSwitch();
    void switchIpChangeFollowsOnlyTheOldIp_data();
    void switchIpChangeFollowsOnlyTheOldIp();
    void runningWorkflowLocksPaneAndIsNotReentered_data();
    void runningWorkflowLocksPaneAndIsNotReentered();
    void failedConfigureStillUnlocksPane();
    void failedSyncStillUnlocksPane();

private:
    // The last request given to the file-dialog answerer, kept for checks on kind, caption, start
    // path and filter.
    FileDialogs::Request lastRequest;
};

void TestKelvaronWidget::initTestCase()
{
    // The file dialogs start in the home folder: keep it inside the test's
    // own working directory.
    qputenv("HOME", QDir::currentPath().toLocal8Bit());
}

void TestKelvaronWidget::cleanup()
{
    // Clears the answerer so no later test calls a lambda that captured a finished test's locals.
    FileDialogs::setAnswerer({});
}

void TestKelvaronWidget::startsWithDefaultBenchAndFullDiagram()
{
    // A new tab holds the settings' default config, whose switch IP fills the field.
    KelvaronWidget w;
    QCOMPARE(w.switchConfig(), KelvaronSettings::instance()->defaultSwitchConfig());
    QCOMPARE(ipEdit(w)->text(), QStringLiteral("192.168.1.120"));
    QVERIFY(button(&w, QStringLiteral("主机")));
    for (int i = 0; i < DUT_COUNT; ++i) {
        const QString n = QString::number(i + 1);
        QVERIFY2(dutBox(w, i), qPrintable(n));
        QVERIFY(button(dutBox(w, i), QStringLiteral("veth") + n));
        QVERIFY(routeButton(w, i));
        QVERIFY(button(dutBox(w, i), QStringLiteral("eth") + n));
        QVERIFY(button(&w, QStringLiteral("产品") + n));
    }
    // The diagram must show two arrow labels per DUT, counted across the whole tab.
    int arrows = 0;
    for (QLabel *label : w.findChildren<QLabel *>())
        arrows += label->text() == QStringLiteral("→");
    QCOMPARE(arrows, 2 * DUT_COUNT);
    for (const char *text : {"导入", "配置", "导出", "同步"})
        QVERIFY2(button(&w, QString::fromUtf8(text)), text);
    // The lower pane holds the bench's six consoles.
    auto *consoles = qobject_cast<KelvaronDutsWidget *>(w.findChild<QWidget *>(QStringLiteral("dutsWidget")));
    QVERIFY(consoles);
    QCOMPARE(consoles, w.dutConsoles());
    // The console widget sits inside the container named dutWidget.
    QCOMPARE(consoles->parentWidget()->objectName(), QStringLiteral("dutWidget"));
    QCOMPARE(consoles->tabs()->count(), DUT_COUNT);
    // The default config sets no route for DUT1, so its tool tip shows 否.
    QVERIFY(routeButton(w, 0)->toolTip().contains(QStringLiteral("否")));
}

void TestKelvaronWidget::ipFieldTrimsIntoConfig_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    // Only the stored value is trimmed; blank-only input stores an empty IP.
    QTest::newRow("plain") << "10.0.0.1" << "10.0.0.1";
    QTest::newRow("blanks around") << "  10.0.0.2  " << "10.0.0.2";
    QTest::newRow("blank only") << "   " << "";
    QTest::newRow("empty") << "" << "";
}

void TestKelvaronWidget::ipFieldTrimsIntoConfig()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    KelvaronWidget w;
    ipEdit(w)->clear();
    QTest::keyClicks(ipEdit(w), typed);
    QCOMPARE(w.switchConfig().ip, stored);
    // The field keeps what the user typed.
    QCOMPARE(ipEdit(w)->text(), typed);
}

void TestKelvaronWidget::importGoodFileUpdatesFieldAndToolTips()
{
    KelvaronWidget w;
    const QString path = dataFile("bench.json");
    // The answerer records the request and answers with the fixture path.
    FileDialogs::setAnswerer([this, path](const FileDialogs::Request &r) {
        lastRequest = r;
        return path;
    });
    ModalAnswer answer;
    button(&w, QStringLiteral("导入"))->click();

    QCOMPARE(lastRequest.kind, FileDialogs::Request::Open);
    QCOMPARE(lastRequest.caption, QStringLiteral("选择配置文件"));
    // The open dialog starts in the home folder, which initTestCase pointed at the working
    // directory.
    QCOMPARE(lastRequest.path, QDir::homePath());
    QCOMPARE(lastRequest.filter, QStringLiteral("JSON文件 (*.json)"));
    QCOMPARE(answer.titles(), QStringList{QStringLiteral("成功")});
    QCOMPARE(answer.texts(), QStringList{QStringLiteral("配置已成功导入")});
    QCOMPARE(answer.shown().first().icon, QMessageBox::Information);

    QCOMPARE(w.switchConfig(), benchFromFixture());
    // The imported switch IP replaces the field's text, and the tool tips now show the imported
    // addresses.
    QCOMPARE(ipEdit(w)->text(), QStringLiteral("192.168.1.150"));
    QVERIFY(button(&w, QStringLiteral("主机"))->toolTip().contains(QStringLiteral("192.168.1.3")));
    QVERIFY(button(dutBox(w, 0), QStringLiteral("veth1"))->toolTip().contains(QStringLiteral("192.168.10.10")));
    QVERIFY(button(dutBox(w, 0), QStringLiteral("eth1"))->toolTip().contains(QStringLiteral("192.168.20.2")));
    QVERIFY(routeButton(w, 0)->toolTip().contains(QStringLiteral("是")));
    QVERIFY(routeButton(w, 0)->toolTip().contains(QStringLiteral("192.168.68.9")));
    QVERIFY(button(&w, QStringLiteral("产品1"))->toolTip().contains(QStringLiteral("192.168.68.10")));
    QVERIFY(button(dutBox(w, 2), QStringLiteral("veth3"))->toolTip().contains(QStringLiteral("192.168.10.30")));
    // DUT2's veth tool tip shows no 192.168. address after this import.
    QVERIFY(!button(dutBox(w, 1), QStringLiteral("veth2"))->toolTip().contains(QStringLiteral("192.168.")));
}

void TestKelvaronWidget::importBadFileKeepsEverything_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("malformed JSON") << dataFile("broken.json");
    QTest::newRow("root is an array") << dataFile("array.json");
    QTest::newRow("missing file") << dataFile("no-such-file.json");
}

void TestKelvaronWidget::importBadFileKeepsEverything()
{
    QFETCH(QString, path);
    KelvaronWidget w;
    // A non-default config with its own switch IP, so a reset to defaults or a partial import
    // would show.
    SwitchConfig before = benchFromFixture();
    before.ip = QStringLiteral("10.9.9.9");
    w.setSwitchConfig(before);
    // Every button's tool tip is taken before the failed import for comparison after it.
    const QStringList tipsBefore = allToolTips(w);

    FileDialogs::setAnswerer([path](const FileDialogs::Request &) { return path; });
    ModalAnswer answer;
    button(&w, QStringLiteral("导入"))->click();

    QCOMPARE(answer.titles(), QStringList{QStringLiteral("错误")});
    QCOMPARE(answer.texts(), QStringList{QStringLiteral("导入配置文件失败")});
    QCOMPARE(answer.shown().first().icon, QMessageBox::Critical);
    QCOMPARE(w.switchConfig(), before);
    QCOMPARE(ipEdit(w)->text(), QStringLiteral("10.9.9.9"));
    QCOMPARE(allToolTips(w), tipsBefore);
}

void TestKelvaronWidget::importCancelledDoesNothing()
{
    KelvaronWidget w;
    const SwitchConfig before = w.switchConfig();
    int asked = 0;
    FileDialogs::setAnswerer([&asked](const FileDialogs::Request &) {
        ++asked;
        // An empty path is a cancel: no message box and no change.
        return QString();
    });
    ModalAnswer answer;
    button(&w, QStringLiteral("导入"))->click();
    QCOMPARE(asked, 1);
    QVERIFY(answer.shown().isEmpty());
    QCOMPARE(w.switchConfig(), before);
}

void TestKelvaronWidget::exportWritesTheSwitchConfigJson()
{
    KelvaronWidget w;
    w.setSwitchConfig(benchFromFixture());
    const QString out = QDir::current().absoluteFilePath(QStringLiteral("exported.json"));
    // A file left by an earlier run is removed so the compare cannot pass on old content.
    QFile::remove(out);
    FileDialogs::setAnswerer([this, out](const FileDialogs::Request &r) {
        lastRequest = r;
        return out;
    });
    ModalAnswer answer;
    button(&w, QStringLiteral("导出"))->click();

    QCOMPARE(lastRequest.kind, FileDialogs::Request::Save);
    QCOMPARE(lastRequest.caption, QStringLiteral("保存配置文件"));
    // The save dialog suggests kelvaron_config.json in the home folder.
    QCOMPARE(lastRequest.path, QDir::homePath() + QStringLiteral("/kelvaron_config.json"));
    QCOMPARE(lastRequest.filter, QStringLiteral("JSON文件 (*.json)"));
    QCOMPARE(answer.titles(), QStringList{QStringLiteral("成功")});
    QCOMPARE(answer.texts(), QStringList{QStringLiteral("配置已成功导出")});
    // The fixture is written in the tool's own form, so the export of what
    // it holds must be byte for byte the same.
    QCOMPARE(readAll(out), readAll(dataFile("bench.json")));
}

void TestKelvaronWidget::exportFailureSaysSo()
{
    KelvaronWidget w;
    // A folder where the file should go: nothing can be written there.
    const QString out = QDir::current().absoluteFilePath(QStringLiteral("occupied.json"));
    // mkpath leaves a directory at the export path, so it cannot be written as a file.
    QVERIFY(QDir().mkpath(out));
    FileDialogs::setAnswerer([out](const FileDialogs::Request &) { return out; });
    ModalAnswer answer;
    button(&w, QStringLiteral("导出"))->click();
    QCOMPARE(answer.titles(), QStringList{QStringLiteral("错误")});
    QCOMPARE(answer.texts(), QStringList{QStringLiteral("导出配置文件失败")});
    QCOMPARE(answer.shown().first().icon, QMessageBox::Critical);
}

void TestKelvaronWidget::routeButtonChecksListsInOrder_data()
{
    QTest::addColumn<bool>("pc");
    QTest::addColumn<bool>("veth");
    QTest::addColumn<bool>("eth");
    QTest::addColumn<bool>("product");
    QTest::addColumn<QString>("warning");
    // The lists are checked host, veth, eth, product, and the first empty one names the warning
    // whatever follows it.
    QTest::newRow("nothing: host first") << false << false << false << false << "请先配置PC的IP地址";
    QTest::newRow("only lists of the DUT: host first") << false << true << true << true << "请先配置PC的IP地址";
    QTest::newRow("host only: veth") << true << false << false << false << "请先配置veth的IP地址";
    QTest::newRow("host and product: veth") << true << false << false << true << "请先配置veth的IP地址";
    QTest::newRow("host and veth: eth") << true << true << false << true << "请先配置eth的IP地址";
    QTest::newRow("all but product") << true << true << true << false << "请先配置产品的IP地址";
    QTest::newRow("all lists filled: no warning") << true << true << true << true << "";
}

void TestKelvaronWidget::routeButtonChecksListsInOrder()
{
    QFETCH(bool, pc);
    QFETCH(bool, veth);
    QFETCH(bool, eth);
    QFETCH(bool, product);
    QFETCH(QString, warning);

    // Index 3 is the fourth DUT, so its route dialog is titled DUT4.
    const int dut = 3;
    SwitchConfig config;
    config.ip = QStringLiteral("192.168.1.120");
    DutConfig &d = config.duts[dut];
    // Only which keys are present matters; the entries are default-constructed.
    if (pc)
        config.pc.insert(QStringLiteral("192.168.1.2"), IpEntry{});
    if (veth)
        d.veth.insert(QStringLiteral("192.168.10.2"), IpEntry{});
    if (eth)
        d.eth.insert(QStringLiteral("192.168.20.2"), IpEntry{});
    if (product)
        d.product.insert(QStringLiteral("192.168.68.2"), IpEntry{});
    // Another DUT with full lists must not satisfy the check for this one.
    config.duts[0].veth.insert(QStringLiteral("192.168.10.9"), IpEntry{});
    config.duts[0].eth.insert(QStringLiteral("192.168.20.9"), IpEntry{});
    config.duts[0].product.insert(QStringLiteral("192.168.68.9"), IpEntry{});

    KelvaronWidget w;
    w.setSwitchConfig(config);
    ModalAnswer answer;
    ModalDialogDriver dialogs;
    routeButton(w, dut)->click();

    // With every list filled, no warning appears and the DUT4 route dialog opens instead;
    // otherwise only the warning shows.
    if (warning.isEmpty()) {
        QVERIFY(answer.shown().isEmpty());
        QCOMPARE(dialogs.titles(), QStringList{QStringLiteral("配置DUT4路由")});
        return;
    }
    QCOMPARE(dialogs.titles(), QStringList());
    QCOMPARE(answer.titles(), QStringList{QStringLiteral("警告")});
    QCOMPARE(answer.texts(), QStringList{warning});
    QCOMPARE(answer.shown().first().icon, QMessageBox::Warning);
}

void TestKelvaronWidget::configureWithEmptyIpWarnsWithoutAsking()
{
    KelvaronWidget w;
    // An empty IP is caught before the confirmation question is asked.
    ipEdit(w)->clear();
    ModalAnswer answer;
    button(&w, QStringLiteral("配置"))->click();
    QCOMPARE(answer.titles(), QStringList{QStringLiteral("警告")});
    QCOMPARE(answer.texts(), QStringList{QStringLiteral("请先输入交换机IP地址")});
}

void TestKelvaronWidget::configureAsksForConfirmation()
{
    KelvaronWidget w;
    const SwitchConfig before = w.switchConfig();
    // The question is answered No, so nothing runs and the config stays as it was.
    ModalAnswer answer({QMessageBox::No});
    button(&w, QStringLiteral("配置"))->click();
    QCOMPARE(answer.shown().size(), 1);
    QCOMPARE(answer.shown().first().title, QStringLiteral("确认配置"));
    QCOMPARE(answer.shown().first().text,
             QStringLiteral("警告：此操作将清空网络交换机上的所有现有配置。\n\n确定要继续进行配置吗？"));
    QCOMPARE(answer.shown().first().icon, QMessageBox::Question);
    // No is the default button, so Return alone cannot start the wipe.
    QCOMPARE(answer.shown().first().defaultButton, QMessageBox::No);
    QCOMPARE(w.switchConfig(), before);
}

void TestKelvaronWidget::misreadSwitchIpIsRefusedBeforeAsking_data()
{
    QTest::addColumn<QString>("buttonText");
    QTest::addColumn<QString>("ip");
    QTest::newRow("configure, leading zero") << QStringLiteral("配置") << QStringLiteral("192.168.010.1");
    QTest::newRow("sync, leading zero") << QStringLiteral("同步") << QStringLiteral("192.168.010.1");
    QTest::newRow("configure, one number") << QStringLiteral("配置") << QStringLiteral("3232235777");
}

// The resolver would take these to another board: refused with a warning,
// before the question.
void TestKelvaronWidget::misreadSwitchIpIsRefusedBeforeAsking()
{
    QFETCH(QString, buttonText);
    QFETCH(QString, ip);
    KelvaronWidget w;
    ipEdit(w)->setText(ip);
    ModalAnswer answer({QMessageBox::No});
    button(&w, buttonText)->click();
    QCOMPARE(answer.titles(), QStringList{QStringLiteral("警告")});
    // The warning quotes the refused IP, and it is the only box: no question follows.
    QVERIFY(answer.texts().first().contains(ip));
}

// Return on the wipe question must be a No: nothing starts, no progress
// dialog, no second box.
void TestKelvaronWidget::returnOnTheQuestionsStartsNothing_data()
{
    QTest::addColumn<QString>("buttonText");
    QTest::addColumn<QString>("title");
    QTest::newRow("configure") << QStringLiteral("配置") << QStringLiteral("确认配置");
    QTest::newRow("sync") << QStringLiteral("同步") << QStringLiteral("确认同步");
}

void TestKelvaronWidget::returnOnTheQuestionsStartsNothing()
{
    QFETCH(QString, buttonText);
    QFETCH(QString, title);
    KelvaronWidget w;
    ipEdit(w)->setText(QStringLiteral("127.0.0.1"));
    const SwitchConfig before = w.switchConfig();
    // PressReturn answers the box with Return, which takes its default button.
    ModalAnswer answer({ModalAnswer::PressReturn});
    button(&w, buttonText)->click();
    QCOMPARE(answer.titles(), QStringList{title});
    QCOMPARE(answer.shown().first().defaultButton, QMessageBox::No);
    // No dialog child means no progress dialog was created.
    QVERIFY(w.findChildren<QDialog *>().isEmpty());
    QCOMPARE(w.switchConfig(), before);
}

void TestKelvaronWidget::syncWithEmptyIpWarnsWithoutAsking()
{
    KelvaronWidget w;
    ipEdit(w)->setText(QStringLiteral("   "));
    ModalAnswer answer;
    button(&w, QStringLiteral("同步"))->click();
    QCOMPARE(answer.titles(), QStringList{QStringLiteral("警告")});
    QCOMPARE(answer.texts(), QStringList{QStringLiteral("请先输入交换机IP地址")});
}

void TestKelvaronWidget::syncAsksNamingTheSwitch()
{
    KelvaronWidget w;
    // Blanks around the IP are trimmed before it is quoted in the question.
    ipEdit(w)->setText(QStringLiteral(" 10.20.30.40 "));
    ModalAnswer answer({QMessageBox::No});
    button(&w, QStringLiteral("同步"))->click();
    QCOMPARE(answer.titles(), QStringList{QStringLiteral("确认同步")});
    QCOMPARE(answer.shown().first().defaultButton, QMessageBox::No);
    QCOMPARE(answer.texts(),
             QStringList{QStringLiteral("📥 同步网络交换机配置\n\n此操作将：\n• 从交换机 (10.20.30.40) 下载最新配置信息\n"
                                        "• 覆盖界面上的当前配置显示\n• 丢失界面上未保存的配置修改\n\n"
                                        "建议在同步前保存当前配置。\n\n确定要继续同步吗？")});
}

void TestKelvaronWidget::switchIpChangeFollowsOnlyTheOldIp_data()
{
    QTest::addColumn<QString>("oldIp");
    QTest::addColumn<QString>("expected");
    QTest::newRow("tab on the old IP follows") << "192.168.1.120" << "192.168.1.200";
    QTest::newRow("tab on another IP stays") << "192.168.1.121" << "192.168.1.120";
}

void TestKelvaronWidget::switchIpChangeFollowsOnlyTheOldIp()
{
    QFETCH(QString, oldIp);
    QFETCH(QString, expected);
    KelvaronWidget w;
    w.onSwitchIPChanged(oldIp, QStringLiteral("192.168.1.200"));
    QCOMPARE(w.switchConfig().ip, expected);
    QCOMPARE(ipEdit(w)->text(), expected);
}

void TestKelvaronWidget::runningWorkflowLocksPaneAndIsNotReentered_data()
{
    QTest::addColumn<QString>("start");
    QTest::newRow("configure") << "配置";
    QTest::newRow("sync") << "同步";
}

void TestKelvaronWidget::runningWorkflowLocksPaneAndIsNotReentered()
{
    QFETCH(QString, start);
    // Tells which run counter should have risen, since the row names the button by its text.
    const bool configure = start == QStringLiteral("配置");
    BusyBench w;
    w.show();
    const SwitchConfig before = w.switchConfig();
    // All controls start enabled; this count is the baseline that must return after the run.
    const int everyControl = paneControls(w).size();
    QCOMPARE(enabledControls(w).size(), everyControl);
    QVERIFY(!w.isWorkflowRunning());

    bool ran = false;
    bool runningInside = false;
    QStringList enabledInside;
    bool tabEnabledInside = false;
    bool consolesEnabledInside = false;
    // Runs inside BusyBench's event loop while the workflow is active, records the state there,
    // then tries every way back into the tab.
    w.duringRun = [&]() {
        ran = true;
        runningInside = w.isWorkflowRunning();
        enabledInside = enabledControls(w);
        // The workflow and its progress dialog are children of the tab:
        // only the pane may be locked, or Cancel would be locked too.
        tabEnabledInside = w.isEnabled();
        consolesEnabledInside = w.findChild<QWidget *>(QStringLiteral("dutsWidget"))->isEnabled();
        // What a user could still send to the tab while the run processes events.
        button(&w, QStringLiteral("配置"))->click();
        button(&w, QStringLiteral("同步"))->click();
        // Typing into the locked field must not reach the config, which has to equal its state
        // before the run.
        QTest::keyClicks(ipEdit(w), QStringLiteral("9"));
        // The slots are called directly too, past the disabled buttons, so only a check inside the
        // slots can keep the run counts at one.
        w.onConfigButtonClicked();
        w.onSyncButtonClicked();
    };
    ModalAnswer answer({QMessageBox::Yes});
    button(&w, start)->click();

    QVERIFY(ran);
    QVERIFY(runningInside);
    QCOMPARE(enabledInside, QStringList());
    QVERIFY(tabEnabledInside);
    QVERIFY(consolesEnabledInside);
    // Exactly one run of the started kind and none of the other.
    QCOMPARE(w.configureRuns, configure ? 1 : 0);
    QCOMPARE(w.syncRuns, configure ? 0 : 1);
    // Only the first click asked; the ones made during the run did nothing.
    QCOMPARE(answer.shown().size(), 1);
    QCOMPARE(w.switchConfig(), before);

    QVERIFY(!w.isWorkflowRunning());
    QCOMPARE(enabledControls(w).size(), everyControl);
    // After the run a new click asks again and runs, so the lock was released.
    button(&w, start)->click();
    QCOMPARE(w.configureRuns + w.syncRuns, 2);
    QCOMPARE(answer.shown().size(), 2);
}

void TestKelvaronWidget::failedConfigureStillUnlocksPane()
{
    BusyBench w;
    // throwText makes the run throw once its loop ends.
    w.throwText = QStringLiteral("board gone");
    bool runningInside = false;
    w.duringRun = [&]() { runningInside = w.isWorkflowRunning(); };
    ModalAnswer answer({QMessageBox::Yes});
    button(&w, QStringLiteral("配置"))->click();

    QVERIFY(runningInside);
    // The tab catches the configure exception and shows a failure box quoting its text after the
    // question.
    QCOMPARE(answer.titles(), (QStringList{"确认配置", "配置失败"}));
    QCOMPARE(answer.texts().last(), QStringLiteral("配置过程中发生异常: board gone"));
    QVERIFY(!w.isWorkflowRunning());
    QCOMPARE(enabledControls(w).size(), paneControls(w).size());
}

void TestKelvaronWidget::failedSyncStillUnlocksPane()
{
    BusyBench w;
    w.throwText = QStringLiteral("board gone");
    bool runningInside = false;
    w.duringRun = [&]() { runningInside = w.isWorkflowRunning(); };
    ModalAnswer answer({QMessageBox::Yes});
    // The tab leaves a sync's exceptions to the workflow, so this one comes
    // through; called directly, as no signal may carry an exception.
    QVERIFY_EXCEPTION_THROWN(w.onSyncButtonClicked(), std::runtime_error);

    QVERIFY(runningInside);
    QCOMPARE(answer.titles(), QStringList{QStringLiteral("确认同步")});
    // The running flag and the pane lock are undone even though the exception left the slot.
    QVERIFY(!w.isWorkflowRunning());
    QCOMPARE(enabledControls(w).size(), paneControls(w).size());
}

QTEST_MAIN(TestKelvaronWidget)
#include "tst_kelvaronwidget.moc"
