// The window while a test bench runs a workflow: the busy tab, the window
// and every other entry that must wait for it.

#include "busybench.h"
#include "filedialogs.h"
#include "kelvaronconfigdialog.h"
#include "kelvaronipconfigdialog.h"
#include "kelvaronwindow.h"
#include "modalanswer.h"
#include "windowtesting.h"
#include "workspacestore.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

class TestWindowBusy : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void busyTabKeepsItselfAndTheWindow();
    void oneWorkflowAcrossTabsAndNoSettings();

private:
    // Guarded pointer: the busy test closes the window and waits for it to be deleted, so the
    // pointer must turn null rather than dangle, and the delete in cleanup() then does nothing.
    QPointer<KelvaronWindow> window;
};

void TestWindowBusy::initTestCase()
{
    // The workspace folder lives under the documents folder: keep it inside
    // the test's own working directory.
    qputenv("HOME", QDir::currentPath().toLocal8Bit());
    // On Linux, Qt's standard config location follows XDG_CONFIG_HOME, so settings also land under
    // ./.config; both variables are set before any window is built.
    qputenv("XDG_CONFIG_HOME", QDir::current().absoluteFilePath(QStringLiteral(".config")).toLocal8Bit());
}

void TestWindowBusy::init()
{
    // Deletes the ./config folder before each window is built, so a test does not start from what
    // an earlier one left there.
    QDir(QStringLiteral("config")).removeRecursively();
    window = new KelvaronWindow;
    window->show();
}

void TestWindowBusy::cleanup()
{
    // The answerer lambda captures a test's locals by reference; resetting it here keeps a later
    // dialog from calling into a finished test's stack.
    FileDialogs::setAnswerer({});
    delete window;
}

void TestWindowBusy::busyTabKeepsItselfAndTheWindow()
{
    // Two idle benches come first, and the busy one is the third tab. Tab names follow position:
    // once tab 0 is closed, busy moves from index 2 to 1 and is shown as 测试台2, which the expected
    // messages rely on.
    window->rebuildTabs({bench("10.0.0.1", "192.168.1.2"), bench("10.0.0.2", "192.168.1.2")});
    QPointer<BusyBench> busy = new BusyBench(window);
    busy->setSwitchConfig(bench("10.0.0.3", "192.168.1.2"));
    window->addTestBenchTab(busy);
    const QString workspace = QDir::current().absoluteFilePath(QStringLiteral("other.json"));
    // A saved workspace holding a single bench at 10.0.0.9. Opening it during the run must be
    // refused, and after the run it must replace all tabs.
    QVERIFY(WorkspaceStore().save(workspace, {bench("10.0.0.9", "192.168.1.2")}));
    int fileDialogs = 0;
    // Counts every file dialog and answers with the saved path, so fileDialogs staying 0 shows
    // that the open action was refused before it asked for a file.
    FileDialogs::setAnswerer([&fileDialogs, workspace](const FileDialogs::Request &) {
        ++fileDialogs;
        return workspace;
    });
    const QString anyBusy = QStringLiteral("有测试台正在执行配置操作，请等待完成");

    QStringList namesAfterIdleClose;
    QString busyCloseMessage;
    QStringList namesAfterBusyClose;
    QString openActionMessage;
    bool openedDirectly = true;
    QStringList namesAfterOpen;
    bool closed = true;
    QString closeMessage;
    bool visibleAfterClose = false;
    int tabsAfterNew = 0;
    // Runs while the configure click is still in progress. It only records results; the checks
    // after the click compare them.
    busy->duringRun = [&]() {
        // Another tab is no business of the run.
        clickClose(window, 0);
        namesAfterIdleClose = tabNames(window);
        clickClose(window, tabs(window)->indexOf(busy));
        busyCloseMessage = status(window)->currentMessage();
        namesAfterBusyClose = tabNames(window);

        action(window, "打开工作区")->trigger();
        openActionMessage = status(window)->currentMessage();
        // Calls openWorkspace directly as well, so the refusal is checked in the window method and
        // not only in the action.
        openedDirectly = window->openWorkspace(workspace);
        namesAfterOpen = tabNames(window);

        closed = window->close();
        closeMessage = status(window)->currentMessage();
        visibleAfterClose = window->isVisible();

        // Adding a bench is not refused while busy. Two tabs are left at this point, so 3 are
        // expected afterwards.
        action(window, "新建测试台")->trigger();
        tabsAfterNew = tabs(window)->count();
    };
    // One Yes, for the configure confirmation that the click asks.
    ModalAnswer answer({QMessageBox::Yes});
    QPushButton *configure = nullptr;
    // Finds the busy tab's configure button by its text; when several match, the last one is kept.
    for (QPushButton *b : busy->findChildren<QPushButton *>())
        if (b->text() == QStringLiteral("配置"))
            configure = b;
    QVERIFY(configure);
    configure->click();

    QCOMPARE(busy->configureRuns, 1);
    QCOMPARE(namesAfterIdleClose, (QStringList{"测试台1", "测试台2"}));
    QCOMPARE(busyCloseMessage, QStringLiteral("测试台2正在执行配置操作，请等待完成"));
    QCOMPARE(namesAfterBusyClose, namesAfterIdleClose);
    QCOMPARE(fileDialogs, 0);
    QCOMPARE(openActionMessage, anyBusy);
    QVERIFY(!openedDirectly);
    QCOMPARE(namesAfterOpen, namesAfterIdleClose);
    QVERIFY(!closed);
    QCOMPARE(closeMessage, anyBusy);
    QVERIFY(visibleAfterClose);
    QCOMPARE(tabsAfterNew, 3);
    // Nothing refused may have left a delete behind for later.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The busy tab survived every refused close: it is still alive, still at index 1 and still
    // holds its own switch address.
    QVERIFY(busy);
    QCOMPARE(tabs(window)->widget(1), busy.data());
    QCOMPARE(busy->switchConfig().ip, QStringLiteral("10.0.0.3"));

    // The run is over: everything refused works again.
    QVERIFY(!busy->isWorkflowRunning());
    // Closing tab 1 now succeeds. Deletion is deferred, so QTRY_VERIFY waits for the guarded
    // pointer to clear.
    clickClose(window, 1);
    QCOMPARE(status(window)->currentMessage(), QStringLiteral("已关闭测试台2"));
    QTRY_VERIFY(busy.isNull());
    action(window, "打开工作区")->trigger();
    QCOMPARE(fileDialogs, 1);
    // The dialog was asked exactly once, and the opened workspace replaced both tabs with its one
    // bench.
    QCOMPARE(window->collectConfigs(), QList<SwitchConfig>{bench("10.0.0.9", "192.168.1.2")});
    QVERIFY(window->close());
    // A successful close deletes the window later, which the guarded pointer observes.
    QTRY_VERIFY(window.isNull());
}

// While tab A runs a workflow, tab B can start neither a configure nor a
// sync (both would upload to the same files on the same board, nested inside
// A's run), and the settings A reads cannot be changed under it.
void TestWindowBusy::oneWorkflowAcrossTabsAndNoSettings()
{
    // Starts with no tabs, so the two busy benches are the only ones.
    window->rebuildTabs({});
    QPointer<BusyBench> first = new BusyBench(window);
    first->setSwitchConfig(bench("10.0.0.1", "192.168.1.2"));
    window->addTestBenchTab(first);
    QPointer<BusyBench> second = new BusyBench(window);
    second->setSwitchConfig(bench("10.0.0.2", "192.168.1.2"));
    window->addTestBenchTab(second);
    const QString anyBusy = QStringLiteral("有测试台正在执行配置操作，请等待完成");
    // Clicks the first button in tab whose text matches and returns false when there is none, so a
    // renamed button fails the check instead of doing nothing.
    auto clickIn = [](QWidget *tab, const QString &text) {
        for (QPushButton *b : tab->findChildren<QPushButton *>())
            if (b->text() == text) {
                b->click();
                return true;
            }
        return false;
    };

    int settingsDialogs = 0;
    // Polls every 10 ms for an active modal widget. A dialog's own event loop keeps timers
    // running, so a settings or switch-IP dialog that opens is counted and rejected instead of
    // blocking the test.
    QTimer dialogWatch;
    dialogWatch.setInterval(10);
    int ipDialogs = 0;
    connect(&dialogWatch, &QTimer::timeout, [&settingsDialogs, &ipDialogs]() {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *dialog = qobject_cast<KelvaronConfigDialog *>(modal)) {
            ++settingsDialogs;
            dialog->reject();
        } else if (auto *ipDialog = qobject_cast<KelvaronIPConfigDialog *>(modal)) {
            ++ipDialogs;
            ipDialog->reject();
        }
    });
    dialogWatch.start();

    QStringList messages;
    bool secondEnabled = false;
    first->duringRun = [&]() {
        tabs(window)->setCurrentWidget(second);
        // Reads whether second's configWidget is enabled: the refusal is expected on the click,
        // not by greying the tab out.
        secondEnabled = second->findChild<QWidget *>(QStringLiteral("configWidget"))->isEnabled();
        // Each step clears the status bar first, so each recorded message comes from that step
        // alone.
        status(window)->clearMessage();
        QVERIFY(clickIn(second, QStringLiteral("配置")));
        messages << status(window)->currentMessage();
        status(window)->clearMessage();
        QVERIFY(clickIn(second, QStringLiteral("同步")));
        messages << status(window)->currentMessage();
        status(window)->clearMessage();
        action(window, "系统设置")->trigger();
        messages << status(window)->currentMessage();
        status(window)->clearMessage();
        action(window, "交换机IP设置")->trigger();
        messages << status(window)->currentMessage();
    };
    // Three Yes answers are queued, yet titles() must show only A's confirmation, because B's
    // refused buttons never reach a question.
    ModalAnswer answer({QMessageBox::Yes, QMessageBox::Yes, QMessageBox::Yes});
    tabs(window)->setCurrentWidget(first);
    QVERIFY(clickIn(first, QStringLiteral("配置")));

    QCOMPARE(first->configureRuns, 1);
    QVERIFY(secondEnabled);
    QCOMPARE(second->configureRuns, 0);
    QCOMPARE(second->syncRuns, 0);
    // Refused before the question: only A's confirmation was asked.
    QCOMPARE(answer.titles(), QStringList{QStringLiteral("确认配置")});
    // No dialog was counted, so both settings actions were refused before any dialog opened.
    QCOMPARE(settingsDialogs, 0);
    QCOMPARE(ipDialogs, 0);
    QCOMPARE(messages, (QStringList{anyBusy, anyBusy, anyBusy, anyBusy}));

    // A's run is over: B and the settings work again.
    QVERIFY(clickIn(second, QStringLiteral("同步")));
    QCOMPARE(second->syncRuns, 1);
    action(window, "系统设置")->trigger();
    QCOMPARE(settingsDialogs, 1);
    action(window, "交换机IP设置")->trigger();
    QCOMPARE(ipDialogs, 1);
}

QTEST_MAIN(TestWindowBusy)
#include "tst_windowbusy.moc"
