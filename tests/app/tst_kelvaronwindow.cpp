/*
 * Drives a shown KelvaronWindow through its toolbar actions, menus and tab close buttons, then
 * checks the resulting tabs, status-bar messages, stored workspaces and command history. Each test
 * gets a fresh window after the config folder is removed, so no earlier workspace is loaded.
 * Cleanup clears any file-dialog answerer and deletes the window. Message boxes are recorded by
 * ModalAnswer, and file dialogs are answered through FileDialogs::setAnswerer. Input dialogs and
 * the admin and settings dialogs are met by short timers that poll for the active modal widget
 * while the triggering action sits in the dialog's blocking loop.
 */
#include "filedialogs.h"
#include "kelvaronconfigdialog.h"
#include "kelvaronsettings.h"
#include "kelvaroncommandmanager.h"
#include "kelvarondutswidget.h"
#include "kelvarondutwidget.h"
#include "kelvaronwidget.h"
#include "kelvaronwindow.h"
#include "logcapture.h"
#include "modalanswer.h"
#include "windowtesting.h"
#include "utils.h"
#include "workspacestore.h"

#include <QAction>
#include <QApplication>
#include <QCompleter>
#include <QDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QDir>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

namespace {

// Relative path, so it resolves against the working directory; init removes the config folder
// before every test, so this file is absent until a test or the window writes it.
const QString kDefaultWorkspace = QStringLiteral("config/kelvaron/kelvaron.json");

// Returns null when the widget at index is not a KelvaronWidget, because qobject_cast yields null
// on a type mismatch.
KelvaronWidget *page(KelvaronWindow *w, int index)
{
    return qobject_cast<KelvaronWidget *>(tabs(w)->widget(index));
}

// Writes each separator as "|", so a whole menu layout, separators included, can be compared with
// one QStringList.
QStringList menuTexts(QMenu *menu)
{
    QStringList texts;
    for (QAction *a : menu->actions())
        texts << (a->isSeparator() ? QStringLiteral("|") : a->text());
    return texts;
}

// Answers the next QInputDialog: typed text then OK, or Cancel when
// cancel is set. Records what the dialog asked.
struct InputAnswer {
    QString title;
    QString label;
    QLineEdit::EchoMode echo = QLineEdit::Normal;
    // Set only once the timer has actually found an input dialog; title, label and echo keep their
    // defaults otherwise, so tests check this first.
    bool seen = false;

    // Must be armed before the action that opens the dialog, because that action blocks inside the
    // dialog's event loop. The qApp-owned timer fires every 10 ms in that loop and does nothing
    // until a QInputDialog is the active modal widget. The lambda captures this, so the
    // InputAnswer must outlive the dialog.
    void arm(const QString &typed, bool cancel)
    {
        auto *timer = new QTimer(qApp);
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, [this, timer, typed, cancel]() {
            auto *dialog = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            seen = true;
            title = dialog->windowTitle();
            label = dialog->labelText();
            echo = dialog->textEchoMode();
            // The text is filled in even when cancelling, so the cancelled row can carry the right
            // password and still show that rejecting decides the outcome.
            dialog->setTextValue(typed);
            if (cancel)
                dialog->reject();
            else
                dialog->accept();
            // One answer only: the timer stops now and is deleted once control returns to the
            // event loop, so it cannot answer a later dialog.
            timer->deleteLater();
            timer->stop();
        });
        timer->start();
    }
};

} // namespace

class TestKelvaronWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void frameHasToolBarMenusAndStatus();
    void missingDefaultWorkspaceGivesOneDefaultTab();
    void defaultWorkspaceRestoresEveryBench();
    void newTestBenchAddsNumberedTab();
    void closingSecondOfThreeRenumbers();
    void lastTabCannotBeClosed();
    void saveThenOpenInFreshWindowGivesSameBenches();
    void openingUnreadableFileKeepsTabs();
    void saveFailureSaysSo();
    void destructionWritesDefaultWorkspace();
    void clearCommandsAsksFirst();
    void everyConsoleSharesTheHistoryWhichIsSavedAtTheEnd();
    void adminPassword_data();
    void adminPassword();
    void aboutShowsVersion();
    void settingsEntryOpensSettingsDialog();

private:
    // QPointer so tests that close the window, which deletes itself on close, can wait for it to
    // turn null; cleanup's delete of a null pointer then does nothing.
    QPointer<KelvaronWindow> window;
    // Filled by answerers that record the latest file-dialog request, so a test can check its
    // kind, caption, path and filter after the action returns.
    FileDialogs::Request lastRequest;
};

void TestKelvaronWindow::initTestCase()
{
    // The workspace folder lives under the documents folder: keep it inside
    // the test's own working directory.
    qputenv("HOME", QDir::currentPath().toLocal8Bit());
    // Per-user config paths are redirected into the working directory as well.
    qputenv("XDG_CONFIG_HOME", QDir::current().absoluteFilePath(QStringLiteral(".config")).toLocal8Bit());
}

void TestKelvaronWindow::init()
{
    // Removes whatever the previous test wrote under config, including the default workspace.
    QDir(QStringLiteral("config")).removeRecursively();
    window = new KelvaronWindow;
    // Nothing is loaded yet; each test calls loadDefaultWorkspace or rebuildTabs itself.
    window->show();
}

void TestKelvaronWindow::cleanup()
{
    // Drops the answerer so a lambda capturing this test's locals cannot answer a dialog in a
    // later test.
    FileDialogs::setAnswerer({});
    delete window;
}

void TestKelvaronWindow::frameHasToolBarMenusAndStatus()
{
    QCOMPARE(window->windowTitle(), QStringLiteral("网络交换机软件"));
    QVERIFY(!window->windowIcon().isNull());
    QVERIFY(window->minimumWidth() == 800 && window->minimumHeight() == 680);
    QVERIFY(window->testAttribute(Qt::WA_DeleteOnClose));

    QToolBar *bar = window->findChild<QToolBar *>();
    QCOMPARE(bar->windowTitle(), QStringLiteral("主工具栏"));
    QVERIFY(!bar->isMovable());
    QCOMPARE(bar->iconSize(), QSize(24, 24));
    // Direct children only; buttons without a default action are skipped below, so only action
    // buttons enter the order.
    const QList<QToolButton *> buttons = bar->findChildren<QToolButton *>(QString(), Qt::FindDirectChildrenOnly);
    QStringList order;
    for (QToolButton *b : buttons) {
        if (b->defaultAction()) {
            order << b->defaultAction()->text();
            QVERIFY(!b->icon().isNull());
            QCOMPARE(b->toolButtonStyle(), Qt::ToolButtonIconOnly);
        }
    }
    // Order matters: new bench, open workspace, save workspace, settings, help, left to right.
    QCOMPARE(order, (QStringList{"新建测试台", "打开工作区", "保存工作区", "设置", "帮助"}));
    QCOMPARE(action(window, "新建测试台")->shortcut(), QKeySequence(QKeySequence::New));
    QCOMPARE(action(window, "打开工作区")->shortcut(), QKeySequence(QKeySequence::Open));
    QCOMPARE(action(window, "保存工作区")->shortcut(), QKeySequence(QKeySequence::Save));

    QToolButton *settingsButton = nullptr;
    QToolButton *helpButton = nullptr;
    for (QToolButton *b : buttons) {
        if (b->defaultAction() && b->defaultAction()->text() == QStringLiteral("设置"))
            settingsButton = b;
        if (b->defaultAction() && b->defaultAction()->text() == QStringLiteral("帮助"))
            helpButton = b;
    }
    QVERIFY(settingsButton && helpButton);
    // With InstantPopup, pressing the settings or help button shows its menu at once instead of
    // triggering the button's action.
    QCOMPARE(settingsButton->popupMode(), QToolButton::InstantPopup);
    QCOMPARE(menuTexts(settingsButton->menu()),
             (QStringList{"系统设置", "交换机IP设置", "日志设置", "|", "开启设备发现", "已发现的交换机", "清空命令", "|",
                          "管理员"}));
    QCOMPARE(menuTexts(helpButton->menu()), (QStringList{"关于", "帮助文档"}));
    // Every entry in both menus except separators must carry an icon; a failure prints the entry's
    // text.
    for (QAction *a : settingsButton->menu()->actions() + helpButton->menu()->actions())
        QVERIFY2(a->isSeparator() || !a->icon().isNull(), qPrintable(a->text()));
    QAction *discovery = action(window, "开启设备发现");
    QVERIFY(discovery->isCheckable());
    QVERIFY(!discovery->isChecked());

    QVERIFY(tabs(window)->tabsClosable());
    QCOMPARE(status(window)->currentMessage(), QStringLiteral("就绪"));
    bool versionShown = false;
    for (QLabel *label : status(window)->findChildren<QLabel *>())
        versionShown |= label->text().startsWith(QStringLiteral("v1.6.3 "));
    QVERIFY(versionShown);
}

void TestKelvaronWindow::missingDefaultWorkspaceGivesOneDefaultTab()
{
    Common::LogCapture log;
    // Init has removed the config folder, so this load fails, logs at level 3 and falls back to
    // one bench built from the settings' default switch config.
    window->loadDefaultWorkspace();
    QCOMPARE(tabNames(window), QStringList{QStringLiteral("测试台1")});
    QCOMPARE(page(window, 0)->switchConfig(), KelvaronSettings::instance()->defaultSwitchConfig());
    QVERIFY(log.contains(3, "Cannot open file config/kelvaron/kelvaron.json"));
}

void TestKelvaronWindow::defaultWorkspaceRestoresEveryBench()
{
    const QList<SwitchConfig> stored{bench("10.0.0.1", "192.168.1.2"), bench("10.0.0.2", "192.168.1.3")};
    // Written straight through WorkspaceStore, so the window reads a file it did not write itself.
    QVERIFY(WorkspaceStore().save(kDefaultWorkspace, stored));
    window->loadDefaultWorkspace();
    QCOMPARE(tabNames(window), (QStringList{"测试台1", "测试台2"}));
    // After a restore the first bench is current, whereas a newly created bench becomes current.
    QCOMPARE(tabs(window)->currentIndex(), 0);
    QCOMPARE(window->collectConfigs(), stored);
}

void TestKelvaronWindow::newTestBenchAddsNumberedTab()
{
    window->loadDefaultWorkspace();
    action(window, "新建测试台")->trigger();
    QCOMPARE(tabNames(window), (QStringList{"测试台1", "测试台2"}));
    // The new tab becomes current and is named by count: with one tab open, the new one is 测试台2.
    QCOMPARE(tabs(window)->currentIndex(), 1);
    QCOMPARE(status(window)->currentMessage(), QStringLiteral("已创建测试台2"));
    QCOMPARE(page(window, 1)->switchConfig(), KelvaronSettings::instance()->defaultSwitchConfig());
}

void TestKelvaronWindow::closingSecondOfThreeRenumbers()
{
    window->rebuildTabs({bench("10.0.0.1", "192.168.1.2"), bench("10.0.0.2", "192.168.1.2"),
                         bench("10.0.0.3", "192.168.1.2")});
    clickClose(window, 1);
    QCOMPARE(tabNames(window), (QStringList{"测试台1", "测试台2"}));
    QCOMPARE(page(window, 0)->switchConfig().ip, QStringLiteral("10.0.0.1"));
    QCOMPARE(page(window, 1)->switchConfig().ip, QStringLiteral("10.0.0.3"));
    QCOMPARE(status(window)->currentMessage(), QStringLiteral("已关闭测试台2"));
}

void TestKelvaronWindow::lastTabCannotBeClosed()
{
    window->loadDefaultWorkspace();
    ModalAnswer answer;
    // Closing the only tab shows an information box instead, and the tab stays.
    clickClose(window, 0);
    QCOMPARE(answer.titles(), QStringList{QStringLiteral("提示")});
    QCOMPARE(answer.texts(), QStringList{QStringLiteral("至少需要保留一个测试台")});
    QCOMPARE(answer.shown().first().icon, QMessageBox::Information);
    QCOMPARE(tabNames(window), QStringList{QStringLiteral("测试台1")});
}

void TestKelvaronWindow::saveThenOpenInFreshWindowGivesSameBenches()
{
    const QList<SwitchConfig> benches{bench("10.0.0.1", "192.168.1.2"), bench("10.0.0.2", "192.168.1.9"),
                                      bench("10.0.0.3", "192.168.1.4")};
    window->rebuildTabs(benches);
    const QString path = QDir::current().absoluteFilePath(QStringLiteral("saved/bench-set.json"));
    // Every file dialog gets the same path, and each request is kept, so both the save and the
    // later open are checked against lastRequest.
    FileDialogs::setAnswerer([this, path](const FileDialogs::Request &r) {
        lastRequest = r;
        return path;
    });
    action(window, "保存工作区")->trigger();

    // The default folder must lie under the working directory because initTestCase pointed HOME
    // there, and the save must have created it.
    const QString documents = window->defaultWorkspaceDir();
    QVERIFY(documents.startsWith(QDir::currentPath()));
    QVERIFY(QFileInfo(documents).isDir());
    QCOMPARE(lastRequest.kind, FileDialogs::Request::Save);
    QCOMPARE(lastRequest.caption, QStringLiteral("保存工作区配置文件"));
    QCOMPARE(lastRequest.filter, QStringLiteral("配置文件 (*.json);;所有文件 (*)"));
    // The suggested path is the default folder plus KelvaronSuite_, eight digits, an underscore
    // and six digits; escaping keeps the folder's separators and dots literal.
    QVERIFY2(QRegularExpression(QRegularExpression::escape(documents + QDir::separator())
                                + QStringLiteral("KelvaronSuite_\\d{8}_\\d{6}\\.json"))
                 .match(lastRequest.path)
                 .hasMatch(),
             qPrintable(lastRequest.path));
    QCOMPARE(status(window)->currentMessage(), QStringLiteral("已保存工作区: bench-set.json"));

    // A second window with no default workspace starts with one bench; opening the saved file must
    // replace it with all three, in order.
    KelvaronWindow *fresh = new KelvaronWindow;
    fresh->loadDefaultWorkspace();
    QCOMPARE(fresh->collectConfigs().size(), 1);
    action(fresh, "打开工作区")->trigger();
    QCOMPARE(lastRequest.kind, FileDialogs::Request::Open);
    QCOMPARE(lastRequest.caption, QStringLiteral("打开工作区配置文件"));
    // The open dialog starts in the default folder itself, not at a suggested file.
    QCOMPARE(lastRequest.path, documents);
    QCOMPARE(lastRequest.filter, QStringLiteral("配置文件 (*.json);;所有文件 (*)"));
    QCOMPARE(fresh->collectConfigs(), benches);
    QCOMPARE(tabNames(fresh), (QStringList{"测试台1", "测试台2", "测试台3"}));
    QCOMPARE(status(fresh)->currentMessage(), QStringLiteral("已打开工作区: bench-set.json"));
    // fresh is never closed, so it is deleted here explicitly.
    delete fresh;
}

void TestKelvaronWindow::openingUnreadableFileKeepsTabs()
{
    const QList<SwitchConfig> benches{bench("10.0.0.1", "192.168.1.2"), bench("10.0.0.2", "192.168.1.2")};
    window->rebuildTabs(benches);
    // The data directory comes from the build; the file there is one the workspace loader fails
    // on.
    const QString path = QStringLiteral(KELVARON_TEST_DATA_DIR "/broken.json");
    FileDialogs::setAnswerer([path](const FileDialogs::Request &) { return path; });
    ModalAnswer answer;
    action(window, "打开工作区")->trigger();
    QCOMPARE(answer.titles(), QStringList{QStringLiteral("错误")});
    QCOMPARE(answer.texts(), QStringList{QStringLiteral("无法加载工作区配置文件")});
    // A failed open shows an error box and leaves the benches already open untouched.
    QCOMPARE(window->collectConfigs(), benches);
    QCOMPARE(tabNames(window), (QStringList{"测试台1", "测试台2"}));
}

void TestKelvaronWindow::saveFailureSaysSo()
{
    window->loadDefaultWorkspace();
    const QString path = QDir::current().absoluteFilePath(QStringLiteral("occupied.json"));
    // A directory at the chosen path makes writing the file fail, which must produce a critical
    // error box.
    QVERIFY(QDir().mkpath(path));
    FileDialogs::setAnswerer([path](const FileDialogs::Request &) { return path; });
    ModalAnswer answer;
    action(window, "保存工作区")->trigger();
    QCOMPARE(answer.titles(), QStringList{QStringLiteral("错误")});
    QCOMPARE(answer.texts(), QStringList{QStringLiteral("无法保存工作区配置文件")});
    QCOMPARE(answer.shown().first().icon, QMessageBox::Critical);
}

void TestKelvaronWindow::destructionWritesDefaultWorkspace()
{
    window->loadDefaultWorkspace();
    action(window, "新建测试台")->trigger();
    page(window, 1)->findChild<QLineEdit *>(QStringLiteral("ipEdit"))->setText(QStringLiteral("10.7.7.7"));
    const QList<SwitchConfig> open = window->collectConfigs();
    QCOMPARE(open.at(1).ip, QStringLiteral("10.7.7.7"));
    QVERIFY(!QFile::exists(kDefaultWorkspace));

    // WA_DeleteOnClose makes the window delete itself after close; QTRY_VERIFY spins the event
    // loop until the QPointer clears, and only then is the file read back.
    window->close();
    QTRY_VERIFY(window.isNull());

    QList<SwitchConfig> written;
    QVERIFY(WorkspaceStore().load(kDefaultWorkspace, written));
    // The written workspace equals the benches as edited, typed IP included, so the window saves
    // live widget state when it is destroyed.
    QCOMPARE(written, open);
}

void TestKelvaronWindow::everyConsoleSharesTheHistoryWhichIsSavedAtTheEnd()
{
    auto *manager = window->findChild<KelvaronCommandManager *>();
    QVERIFY(manager);
    // True only when each of the first six consoles of a bench uses the manager's completer for
    // its command line.
    auto sharesIt = [manager](KelvaronWidget *bench) {
        for (int i = 0; i < 6; ++i)
            if (bench->dutConsoles()->console(i)->findChild<QLineEdit *>(QStringLiteral("commandLine"))->completer()
                != manager->commandCompleter())
                return false;
        return true;
    };
    window->loadDefaultWorkspace(); // the default bench
    QVERIFY(sharesIt(page(window, 0)));
    action(window, "新建测试台")->trigger(); // a new one
    QVERIFY(sharesIt(page(window, 1)));
    SwitchConfig loaded = KelvaronSettings::instance()->defaultSwitchConfig();
    loaded.ip = QStringLiteral("10.1.2.3");
    // rebuildTabs replaces both earlier benches; QTRY_COMPARE lets pending events run until the
    // count settles at two.
    window->rebuildTabs({loaded, loaded}); // loaded from a workspace
    QTRY_COMPARE(tabs(window)->count(), 2);
    QVERIFY(sharesIt(page(window, 0)) && sharesIt(page(window, 1)));

    manager->addCommand(QStringLiteral("iperf3 -s"));
    // The added command is not yet on disk while the window lives; the history file is expected
    // only after the window is destroyed.
    QVERIFY(!QFile::exists(KelvaronCommandManager::historyFilePath()));
    window->close();
    QTRY_VERIFY(window.isNull());
    QFile file(KelvaronCommandManager::historyFilePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QJsonDocument::fromJson(file.readAll()).array(), QJsonArray{QStringLiteral("iperf3 -s")});
}

void TestKelvaronWindow::clearCommandsAsksFirst()
{
    Common::LogCapture log;
    auto *manager = window->findChild<KelvaronCommandManager *>();
    QVERIFY(manager);
    manager->addCommand(QStringLiteral("ping 10.0.0.1"));
    QAction *clear = action(window, "清空命令");
    {
        // Answering No keeps the history, logs nothing and leaves the status at its ready text.
        ModalAnswer answer({QMessageBox::No});
        clear->trigger();
        QCOMPARE(manager->history(), QStringList{QStringLiteral("ping 10.0.0.1")});
        QCOMPARE(answer.titles(), QStringList{QStringLiteral("确认清空")});
        QCOMPARE(answer.texts(), QStringList{QStringLiteral("确定要清空所有命令历史记录吗？")});
        QVERIFY(!log.contains(1, "Command history cleared"));
        QCOMPARE(status(window)->currentMessage(), QStringLiteral("就绪"));
    }
    {
        // Return takes the default, No: nothing is cleared.
        ModalAnswer answer({ModalAnswer::PressReturn});
        clear->trigger();
        // Return selects the box's default button, which must be No, so a stray keypress never
        // clears the history.
        QCOMPARE(answer.shown().first().defaultButton, QMessageBox::No);
        QCOMPARE(manager->history().size(), 1);
    }
    ModalAnswer answer({QMessageBox::Yes});
    clear->trigger();
    QCOMPARE(answer.shown().size(), 1);
    QVERIFY(manager->history().isEmpty());
    // Clearing also empties the completer's model, so the consoles stop suggesting old commands.
    QCOMPARE(manager->commandCompleter()->model()->rowCount(), 0);
    // Exactly one log line, because the two refused attempts above logged none.
    QCOMPARE(log.count(1, "Command history cleared"), 1);
    QCOMPARE(status(window)->currentMessage(), QStringLiteral("命令历史已清空"));
}

void TestKelvaronWindow::adminPassword_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<bool>("opens");
    // The rows derive from this helper's result rather than a fixed string.
    const QString expected = Common::Utils::generateDailyComPassword();
    QTest::newRow("cancelled") << expected << true << false << false;
    // Empty input brings neither a warning nor the console.
    QTest::newRow("empty") << QString() << false << false << false;
    // One extra character makes the password wrong whatever the expected value is.
    QTest::newRow("wrong") << expected + QStringLiteral("x") << false << true << false;
    QTest::newRow("right") << expected << false << false << true;
}

void TestKelvaronWindow::adminPassword()
{
    QFETCH(QString, typed);
    QFETCH(bool, cancel);
    QFETCH(bool, refused);
    QFETCH(bool, opens);
    InputAnswer input;
    // Armed before triggering, because the action blocks in the input dialog until the timer
    // answers it.
    input.arm(typed, cancel);
    ModalAnswer answer;
    // The console is modal: close it as soon as it shows, and remember that it did.
    QString consoleTitle;
    // A second poller for the admin console, matched by class name; it rejects the console at once
    // so the action can return.
    QTimer closer;
    closer.setInterval(10);
    connect(&closer, &QTimer::timeout, [&consoleTitle]() {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal->inherits("KelvaronAdminDialog")) {
            consoleTitle = modal->windowTitle();
            static_cast<QDialog *>(modal)->reject();
        }
    });
    closer.start();
    action(window, "管理员")->trigger();
    closer.stop();
    // Only the right password opens the console titled 交换机管理; in every other row no console
    // appeared.
    QCOMPARE(consoleTitle, opens ? QStringLiteral("交换机管理") : QString());

    // Every row, cancelled and empty included, must first have shown the masked password prompt.
    QVERIFY(input.seen);
    QCOMPARE(input.title, QStringLiteral("管理员验证"));
    QCOMPARE(input.label, QStringLiteral("请输入管理员密码:"));
    QCOMPARE(input.echo, QLineEdit::Password);
    if (refused) {
        QCOMPARE(answer.titles(), QStringList{QStringLiteral("验证失败")});
        QCOMPARE(answer.texts(), QStringList{QStringLiteral("密码错误，无法访问管理员功能。")});
        QCOMPARE(answer.shown().first().icon, QMessageBox::Warning);
    } else {
        QVERIFY(answer.shown().isEmpty());
    }
}

void TestKelvaronWindow::aboutShowsVersion()
{
    ModalAnswer answer;
    action(window, "关于")->trigger();
    QCOMPARE(answer.titles(), QStringList{QStringLiteral("关于")});
    // The about text shows the same version as the status-bar label.
    QCOMPARE(answer.texts(), QStringList{QStringLiteral("网络交换机测试工具\n\n版本: v1.6.3")});
}

void TestKelvaronWindow::settingsEntryOpensSettingsDialog()
{
    QString seenTitle;
    QTimer timer;
    timer.setInterval(10);
    // Rejects the config dialog as soon as it becomes modal and records its title, so each trigger
    // below returns.
    connect(&timer, &QTimer::timeout, [&seenTitle]() {
        if (auto *dialog = qobject_cast<KelvaronConfigDialog *>(QApplication::activeModalWidget())) {
            seenTitle = dialog->windowTitle();
            dialog->reject();
        }
    });
    timer.start();
    action(window, "系统设置")->trigger();
    QCOMPARE(seenTitle, QStringLiteral("系统参数设置"));
    seenTitle.clear();
    // The toolbar button's own action must open the same dialog as the menu entry.
    action(window, "设置")->trigger();
    QCOMPARE(seenTitle, QStringLiteral("系统参数设置"));
}

QTEST_MAIN(TestKelvaronWindow)
#include "tst_kelvaronwindow.moc"
