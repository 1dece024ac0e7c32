/*
 * Implements the main window. The constructor builds the actions, then the tool bar that shows
 * them, the tab widget and the status bar, and leaves the tabs empty until a workspace is loaded.
 * Each tab is a KelvaronWidget that shares the window's command manager and sends its notes to the
 * status bar. Creating, opening and closing benches edit or rebuild the tab list, and a guard
 * reading WorkflowLock and each tab's isWorkflowRunning flag refuses any of these that would
 * delete or reconfigure a tab mid-workflow. WorkspaceStore reads and writes the SwitchConfig list
 * taken from the tabs in tab order.
 */
#include "kelvaronwindow.h"

#include "debuglogdialog.h"
#include "discoveredboardlist.h"
#include "filedialogs.h"
#include "kelvaroncommandmanager.h"
#include "kelvaronconfigdialog.h"
#include "kelvaronwidget.h"
#include "klog.h"
#include "messageboxes.h"
#include "uiutils.h"
#include "workflowlock.h"
#include "utils.h"
#include "workspacestore.h"

#include <QAction>
#include <QCloseEvent>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenu>
#include <QMessageBox>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

namespace {

const char kVersion[] = "v1.6.3";
// Status bar timeouts in milliseconds: the short one for confirmations such as a created or closed
// bench, the long one for refusals and workspace results.
constexpr int kShortMessageMs = 3000;
constexpr int kLongMessageMs = 5000;

} // namespace

KelvaronWindow::KelvaronWindow(QWidget *parent)
    : QMainWindow(parent), workspaceStore(std::make_unique<WorkspaceStore>())
{
    // A child of the window, created before any tab, since createTestBench hands this same manager
    // to every bench.
    commandManager = new KelvaronCommandManager(this);
    // A relative path, so it resolves against the process's working directory;
    // loadDefaultWorkspace reads it and the destructor writes it.
    workspacePath = QStringLiteral("config/kelvaron/kelvaron.json");
    helpDocumentPath = tr("网络交换机软件使用说明书.pdf");
    // With this attribute an accepted close deletes the window, which is why closeEvent must
    // refuse while a workflow runs.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("网络交换机软件"));
    setWindowIcon(QIcon(QStringLiteral(":/resource/router.png")));
    setMinimumSize(800, 680);
    // Room for the diagram and, below it, the DUT consoles.
    resize(1200, 860);

    discoveredBoards = new DiscoveredBoardList(this);
    // The order matters: the tool bar buttons take the actions and menus made here, and
    // addTestBenchTab later relies on the status bar.
    createActions();
    createToolBar();
    createTabWidget();
    createStatusBar();
}

KelvaronWindow::~KelvaronWindow()
{
    // The destructor body runs before the QWidget base deletes the children, so the tabs still
    // exist here and collectConfigs sees every bench. An exception escaping a destructor would
    // terminate the program, hence the catch-all.
    try {
        // The workspace is written only when ensureFilePath reports success for its path.
        if (Common::Utils::ensureFilePath(klog::text(workspacePath)))
            workspaceStore->save(workspacePath, collectConfigs());
    } catch (...) {
        // A window that is going away has nobody left to tell.
    }
    // History and the receiver are handled outside the try, so a failed workspace save does not
    // skip them.
    commandManager->saveHistory();
    stopIPBroadcastReceiver();
}

void KelvaronWindow::createActions()
{
    newAction = new QAction(QIcon(QStringLiteral(":/resource/new.png")), tr("新建测试台"), this);
    newAction->setShortcut(QKeySequence::New);
    connect(newAction, &QAction::triggered, this, &KelvaronWindow::onNewTestBench);

    openAction = new QAction(QIcon(QStringLiteral(":/resource/open.png")), tr("打开工作区"), this);
    openAction->setShortcut(QKeySequence::Open);
    connect(openAction, &QAction::triggered, this, &KelvaronWindow::onOpenFile);

    saveAction = new QAction(QIcon(QStringLiteral(":/resource/save.png")), tr("保存工作区"), this);
    saveAction->setShortcut(QKeySequence::Save);
    connect(saveAction, &QAction::triggered, this, &KelvaronWindow::onSaveFile);

    settingsAction = new QAction(QIcon(QStringLiteral(":/resource/settings.png")), tr("设置"), this);
    connect(settingsAction, &QAction::triggered, this, &KelvaronWindow::onConfigSettings);

    helpAction = new QAction(QIcon(QStringLiteral(":/resource/help.png")), tr("帮助"), this);

    settingsMenu = new QMenu(this);
    settingsMenu->addAction(QIcon(QStringLiteral(":/resource/settings.png")), tr("系统设置"), this,
                            &KelvaronWindow::onConfigSettings);
    settingsMenu->addAction(QIcon(QStringLiteral(":/resource/ip.png")), tr("交换机IP设置"), this,
                            &KelvaronWindow::onIPConfigSettings);
    settingsMenu->addAction(QIcon(QStringLiteral(":/resource/log.png")), tr("日志设置"), this,
                            &KelvaronWindow::onLogSettings);
    settingsMenu->addSeparator();
    // Checkable, so triggered carries the new checked state straight into setDiscoveryEnabled.
    discoveryAction = settingsMenu->addAction(QIcon(QStringLiteral(":/resource/search.png")), tr("开启设备发现"));
    discoveryAction->setCheckable(true);
    discoveryAction->setChecked(false);
    connect(discoveryAction, &QAction::triggered, this, &KelvaronWindow::setDiscoveryEnabled);
    settingsMenu->addAction(QIcon(QStringLiteral(":/resource/search.png")), tr("已发现的交换机"), this,
                            &KelvaronWindow::onShowDiscoveredBoards);
    settingsMenu->addAction(QIcon(QStringLiteral(":/resource/clear.png")), tr("清空命令"), this,
                            &KelvaronWindow::onClearCommands);
    settingsMenu->addSeparator();
    settingsMenu->addAction(QIcon(QStringLiteral(":/resource/sync.png")), tr("管理员"), this,
                            &KelvaronWindow::onSSHLogin);

    helpMenu = new QMenu(this);
    helpMenu->addAction(QIcon(QStringLiteral(":/resource/copyright.png")), tr("关于"), this,
                        &KelvaronWindow::onAbout);
    helpMenu->addAction(QIcon(QStringLiteral(":/resource/help_doc.png")), tr("帮助文档"), this,
                        &KelvaronWindow::onOpenHelpDocument);
}

void KelvaronWindow::createToolBar()
{
    toolBar = addToolBar(tr("主工具栏"));
    toolBar->setObjectName(QStringLiteral("mainToolBar"));
    toolBar->setMovable(false);
    toolBar->setIconSize(QSize(24, 24));

    // Builds one icon-only tool button per action; a button given a menu opens that menu on click.
    auto makeButton = [this](QAction *action, QMenu *menu) {
        auto *button = new QToolButton(toolBar);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setDefaultAction(action);
        if (menu) {
            // InstantPopup shows the menu on press instead of firing the default action, so
            // settingsAction and helpAction only lend these buttons their icon and text.
            button->setPopupMode(QToolButton::InstantPopup);
            button->setMenu(menu);
        }
        toolBar->addWidget(button);
        return button;
    };
    newButton = makeButton(newAction, nullptr);
    openButton = makeButton(openAction, nullptr);
    saveButton = makeButton(saveAction, nullptr);
    settingsButton = makeButton(settingsAction, settingsMenu);
    helpButton = makeButton(helpAction, helpMenu);
}

void KelvaronWindow::createTabWidget()
{
    tabWidget = new QTabWidget(this);
    tabWidget->setTabsClosable(true);
    tabWidget->setStyleSheet(Common::UiUtils::getTabStyle());
    connect(tabWidget, &QTabWidget::tabCloseRequested, this, &KelvaronWindow::onTabCloseRequested);
    setCentralWidget(tabWidget);
}

void KelvaronWindow::createStatusBar()
{
    statusBar = QMainWindow::statusBar();
    statusBar->showMessage(tr("就绪"));
    // __DATE__ and __TIME__ are fixed at compile time, so the status bar shows when this file was
    // built, not when the program started.
    Common::UiUtils::setStatusBarVersionInfo(
        statusBar, QStringLiteral("%1 %2 %3")
                       .arg(QString::fromLatin1(kVersion), QStringLiteral(__DATE__), QStringLiteral(__TIME__)));
}

KelvaronWidget *KelvaronWindow::createTestBench()
{
    auto *widget = new KelvaronWidget(this);
    widget->setCommandManager(commandManager);
    return widget;
}

void KelvaronWindow::addTestBenchTab(KelvaronWidget *widget)
{
    if (!widget) {
        klog::error("Cannot add null test bench widget to tab");
        return;
    }
    // One connection per tab; Qt drops it when the widget is destroyed.
    connect(widget, &KelvaronWidget::sigStatusMessage, this,
            [this](const QString &text) { statusBar->showMessage(text, kLongMessageMs); });
    // Numbered from the count before adding: with two tabs open the new one is named 测试台3.
    const QString name = tr("测试台") + QString::number(tabWidget->count() + 1);
    const int index = tabWidget->addTab(widget, name);
    tabWidget->setCurrentIndex(index);
    statusBar->showMessage(tr("已创建%1").arg(name), kShortMessageMs);
}

void KelvaronWindow::onNewTestBench()
{
    addTestBenchTab(createTestBench());
}

void KelvaronWindow::removeAllTabs()
{
    // Always removes index 0, so the loop ends exactly when the tab widget is empty.
    while (tabWidget->count() > 0) {
        QWidget *page = tabWidget->widget(0);
        tabWidget->removeTab(0);
        // Deferred, as the page may be where the request came from. A page
        // that runs a workflow must never get here: the workflow's own event
        // processing would carry out this delete under it.
        page->deleteLater();
    }
}

bool KelvaronWindow::isAnyWorkflowRunning() const
{
    // A held WorkflowLock counts as busy even when no tab in this window has its flag set.
    if (WorkflowLock::isHeld())
        return true;
    for (int i = 0; i < tabWidget->count(); ++i) {
        auto *widget = qobject_cast<KelvaronWidget *>(tabWidget->widget(i));
        if (widget && widget->isWorkflowRunning())
            return true;
    }
    return false;
}

bool KelvaronWindow::refuseWhileBusy(const char *what)
{
    if (!isAnyWorkflowRunning())
        return false;
    klog::info("{} refused: a test bench is running a workflow", what);
    statusBar->showMessage(tr("有测试台正在执行配置操作，请等待完成"), kLongMessageMs);
    return true;
}

void KelvaronWindow::closeEvent(QCloseEvent *event)
{
    // The window deletes itself once closed, and every tab with it.
    if (refuseWhileBusy("Closing the window")) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void KelvaronWindow::rebuildTabs(const QList<SwitchConfig> &configs)
{
    // An empty list still leaves one default bench, so the window never ends up without a tab.
    removeAllTabs();
    if (configs.isEmpty()) {
        onNewTestBench();
    } else {
        for (const SwitchConfig &config : configs) {
            KelvaronWidget *widget = createTestBench();
            widget->setSwitchConfig(config);
            addTestBenchTab(widget);
        }
    }
    // addTestBenchTab made each new tab current, which would leave the last one selected; this
    // moves back to the first.
    if (tabWidget->count() > 0)
        tabWidget->setCurrentIndex(0);
}

QList<SwitchConfig> KelvaronWindow::collectConfigs() const
{
    QList<SwitchConfig> configs;
    // Pages that are not benches are skipped; the list follows tab order, which is the order
    // rebuildTabs recreates them in.
    for (int i = 0; i < tabWidget->count(); ++i)
        if (auto *widget = qobject_cast<KelvaronWidget *>(tabWidget->widget(i)))
            configs.append(widget->switchConfig());
    return configs;
}

void KelvaronWindow::loadDefaultWorkspace()
{
    QList<SwitchConfig> configs;
    // rebuildTabs builds the tabs from whatever configs holds after the load.
    workspaceStore->load(workspacePath, configs);
    rebuildTabs(configs);
}

QString KelvaronWindow::defaultWorkspaceDir() const
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
        + QDir::separator() + QStringLiteral("Kelvaron");
    // Created on every call; a failed mkpath is not reported, and the path is returned anyway.
    QDir().mkpath(dir);
    return dir;
}

void KelvaronWindow::onOpenFile()
{
    // Asked before the file dialog, so nobody picks a file only to be refused.
    if (refuseWhileBusy("Opening a workspace"))
        return;
    const QString path = FileDialogs::getOpenFileName(this, tr("打开工作区配置文件"), defaultWorkspaceDir(),
                                                      tr("配置文件 (*.json);;所有文件 (*)"));
    if (!path.isEmpty())
        openWorkspace(path);
}

bool KelvaronWindow::openWorkspace(const QString &path)
{
    // Checked again because openWorkspace is public and may be called without going through
    // onOpenFile.
    if (refuseWhileBusy("Opening a workspace"))
        return false;
    QList<SwitchConfig> configs;
    if (!workspaceStore->load(path, configs)) {
        MessageBoxes::critical(this, tr("错误"), tr("无法加载工作区配置文件"));
        return false;
    }
    rebuildTabs(configs);
    statusBar->showMessage(tr("已打开工作区: %1").arg(QFileInfo(path).fileName()), kLongMessageMs);
    return true;
}

void KelvaronWindow::onSaveFile()
{
    // Proposes a name stamped with the current local time as yyyyMMdd_hhmmss, inside the default
    // workspace directory.
    const QString suggested = defaultWorkspaceDir() + QDir::separator()
        + QStringLiteral("KelvaronSuite_%1.json")
              .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_hhmmss")));
    const QString path = FileDialogs::getSaveFileName(this, tr("保存工作区配置文件"), suggested,
                                                      tr("配置文件 (*.json);;所有文件 (*)"));
    if (!path.isEmpty())
        saveWorkspace(path);
}

bool KelvaronWindow::saveWorkspace(const QString &path)
{
    if (!workspaceStore->save(path, collectConfigs())) {
        MessageBoxes::critical(this, tr("错误"), tr("无法保存工作区配置文件"));
        return false;
    }
    statusBar->showMessage(tr("已保存工作区: %1").arg(QFileInfo(path).fileName()), kLongMessageMs);
    return true;
}

void KelvaronWindow::renumberTabs()
{
    // Renames every tab from its position: closing 测试台2 of three turns 测试台3 into 测试台2.
    for (int i = 0; i < tabWidget->count(); ++i)
        tabWidget->setTabText(i, tr("测试台") + QString::number(i + 1));
}

void KelvaronWindow::onTabCloseRequested(int index)
{
    // The last-tab rule is checked before the index range, so with one tab any request shows the
    // box.
    if (tabWidget->count() <= 1) {
        MessageBoxes::information(this, tr("提示"), tr("至少需要保留一个测试台"));
        return;
    }
    if (index < 0 || index >= tabWidget->count())
        return;
    QWidget *page = tabWidget->widget(index);
    auto *bench = qobject_cast<KelvaronWidget *>(page);
    // Only this tab's own flag is checked here, so other benches can be closed while a different
    // bench runs a workflow.
    if (bench && bench->isWorkflowRunning()) {
        klog::info("Closing test bench {} refused: it is running a workflow", index + 1);
        statusBar->showMessage(tr("测试台%1正在执行配置操作，请等待完成").arg(index + 1), kLongMessageMs);
        return;
    }
    const QString name = tabWidget->tabText(index);
    tabWidget->removeTab(index);
    // Deferred, as the close request may still be on its way through the page.
    page->deleteLater();
    renumberTabs();
    statusBar->showMessage(tr("已关闭%1").arg(name), kShortMessageMs);
}

void KelvaronWindow::onConfigSettings()
{
    // A running configure reads these settings as it goes.
    if (refuseWhileBusy("Opening the system settings"))
        return;
    KelvaronConfigDialog dialog(this);
    dialog.exec();
}

void KelvaronWindow::onLogSettings()
{
    DebugLogDialog dialog(QStringLiteral("KelvaronSuite"), QStringLiteral("v1.6.3"), this);
    dialog.exec();
}

void KelvaronWindow::onClearCommands()
{
    if (!MessageBoxes::question(this, tr("确认清空"), tr("确定要清空所有命令历史记录吗？")))
        return;
    clearCommandHistory();
    statusBar->showMessage(tr("命令历史已清空"), kShortMessageMs);
    klog::info("Command history cleared");
}

void KelvaronWindow::clearCommandHistory()
{
    commandManager->clearHistory();
}

void KelvaronWindow::onSSHLogin()
{
    // The password comes from generateDailyComPassword on each attempt; the input dialog is called
    // with true as its last argument.
    const QString expected = Common::Utils::generateDailyComPassword();
    const QString entered = Common::UiUtils::getInputText(this, tr("管理员验证"), tr("请输入管理员密码:"),
                                                          QString(), true);
    // An empty entry is taken as a cancel and shows nothing.
    if (entered.isEmpty())
        return;
    // Both strings are compared as local 8-bit bytes, not as QStrings.
    if (entered.toLocal8Bit() != expected.toLocal8Bit()) {
        MessageBoxes::warning(this, tr("验证失败"), tr("密码错误，无法访问管理员功能。"));
        return;
    }
    openAdminConsole();
}

void KelvaronWindow::onAbout()
{
    QMessageBox::about(this, tr("关于"), tr("网络交换机测试工具\n\n版本: %1").arg(QString::fromLatin1(kVersion)));
}

void KelvaronWindow::onOpenHelpDocument()
{
    // QFileInfo resolves the relative name against the working directory; when no file is there,
    // the click does nothing and shows nothing.
    if (QFileInfo::exists(helpDocumentPath))
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(helpDocumentPath).absoluteFilePath()));
}

void KelvaronWindow::setDiscoveryEnabled(bool enabled)
{
    discoveryAction->setText(enabled ? tr("关闭设备发现") : tr("开启设备发现"));
    statusBar->showMessage(enabled ? tr("已开启设备发现") : tr("已关闭设备发现"), kShortMessageMs);
    // Stop runs on both paths, so enabling always starts from a stopped receiver.
    stopIPBroadcastReceiver();
    if (enabled)
        startIPBroadcastReceiver();
}

void KelvaronWindow::onReceiverError(const QString &errorMessage)
{
    // Receiver errors only reach the log; the user sees nothing in the window.
    klog::error("UDP broadcast receiver error: {}", klog::text(errorMessage));
}
