#pragma once

#include "switchconfig.h"

#include <QList>
#include <QMainWindow>
#include <QString>

#include <QPointer>

#include <memory>

class QAction;
class QCloseEvent;
class QMenu;
class QStatusBar;
class QTabWidget;
class QToolBar;
class QToolButton;
class DiscoveredBoardList;
class KelvaronCommandManager;
class KelvaronDiscoveredBoardsDialog;
class KelvaronWidget;
class UDPBroadcastReceiver;
class WorkspaceStore;

// The main window: one closable tab per test bench (at least one always
// stays), the workspace commands, the settings and help menus and the status
// bar. Deletes itself when closed; its destructor writes the default
// workspace. A tab that runs a switch workflow is never removed: closing it,
// opening a workspace and closing the window are refused until it ends.
// GUI thread only.
class KelvaronWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit KelvaronWindow(QWidget *parent = nullptr);
    ~KelvaronWindow() override;

    // Called once after show(): restores the tabs of the default workspace,
    // or one default bench when it cannot be read.
    void loadDefaultWorkspace();
    // Both report failure to the user and return false; a failed open keeps
    // the tabs, and so does an open refused while a tab runs a workflow.
    bool openWorkspace(const QString &path);
    bool saveWorkspace(const QString &path);
    // Deletes every tab: the caller makes sure none runs a workflow.
    void rebuildTabs(const QList<SwitchConfig> &configs);
    void addTestBenchTab(KelvaronWidget *widget);
    QList<SwitchConfig> collectConfigs() const;
    // Documents/Kelvaron, created when missing.
    QString defaultWorkspaceDir() const;

public slots:
    void onNewTestBench();
    void onOpenFile();
    void onSaveFile();
    void onConfigSettings();
    void onIPConfigSettings();
    void onLogSettings();
    void onClearCommands();
    void onSSHLogin();
    void onAbout();
    void onOpenHelpDocument();
    void onTabCloseRequested(int index);
    void onBoardIPReceived(const QString &ipAddress, const QString &sourceAddress);
    void onReceiverError(const QString &errorMessage);
    void stopIPBroadcastReceiver();
    void setDiscoveryEnabled(bool enabled);
    // The boards discovery has heard, in a modeless list.
    void onShowDiscoveredBoards();
    // Puts a discovered address into the current tab's switch IP; refused
    // (with a box) when it is not plain IPv4 or the tab runs a workflow.
    bool useDiscoveredAddress(const QString &address);

public:
    DiscoveredBoardList *discoveredBoardList() const { return discoveredBoards; }
    UDPBroadcastReceiver *discoveryReceiver() const { return receiver; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    bool isAnyWorkflowRunning() const;
    // True, with a status message and a log line naming what, when a tab
    // runs a workflow.
    bool refuseWhileBusy(const char *what);
    void createActions();
    void createToolBar();
    void createTabWidget();
    void createStatusBar();
    KelvaronWidget *createTestBench();
    void renumberTabs();
    void removeAllTabs();
    void startIPBroadcastReceiver();
    void clearCommandHistory();
    void openAdminConsole();

    KelvaronCommandManager *commandManager = nullptr;
    std::unique_ptr<WorkspaceStore> workspaceStore;
    QToolBar *toolBar = nullptr;
    QToolButton *newButton = nullptr;
    QToolButton *openButton = nullptr;
    QToolButton *saveButton = nullptr;
    QToolButton *settingsButton = nullptr;
    QToolButton *helpButton = nullptr;
    QAction *newAction = nullptr;
    QAction *openAction = nullptr;
    QAction *saveAction = nullptr;
    QAction *settingsAction = nullptr;
    QAction *discoveryAction = nullptr;
    QAction *helpAction = nullptr;
    QMenu *settingsMenu = nullptr;
    QMenu *helpMenu = nullptr;
    QTabWidget *tabWidget = nullptr;
    QStatusBar *statusBar = nullptr;
    UDPBroadcastReceiver *receiver = nullptr;
    DiscoveredBoardList *discoveredBoards = nullptr;
    QPointer<KelvaronDiscoveredBoardsDialog> boardsDialog;
    QString workspacePath;
    QString helpDocumentPath;
};
