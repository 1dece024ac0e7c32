#pragma once

#include "kelvarondutype.h"
#include "switchconfig.h"

#include <QWidget>

#include <array>

class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class KelvaronCommandManager;
class KelvaronDutsWidget;
class KelvaronSettings;

// One test-bench tab: holds the bench's SwitchConfig by value, shows it as a
// diagram of list buttons (host -> DUT box -> product) whose tool tips
// summarise each list, imports and exports the bench and starts the switch
// workflows. The lower pane holds the DUT consoles. GUI thread only.
class KelvaronWidget : public QWidget
{
    Q_OBJECT
public:
    explicit KelvaronWidget(QWidget *parent = nullptr);

    // The history shared by the consoles of every tab; not owned.
    void setCommandManager(KelvaronCommandManager *manager);
    void setSwitchConfig(const SwitchConfig &cfg);
    const SwitchConfig &switchConfig() const { return config; }
    // The bench's six DUT consoles, in the lower pane.
    KelvaronDutsWidget *dutConsoles() const { return dutsWidget; }
    // True from the start of a configure (with its autostart) or sync run to
    // its end. The window keeps such a tab alive: the workflow processes
    // events while it runs and still works on this object.
    bool isWorkflowRunning() const { return workflowRunning; }

signals:
    // A short note for the window's status bar (why a click did nothing).
    void sigStatusMessage(const QString &text);

public slots:
    // Follows a management-IP change, but only on a tab that used the old IP;
    // its connected consoles reconnect to the new one.
    void onSwitchIPChanged(const QString &oldIp, const QString &newIp);
    void onSyncButtonClicked();
    void onConfigButtonClicked();
    void onImportButtonClicked();
    void onExportButtonClicked();
    void onPushButtonClicked(int dutIndex, KelvaronDUTType dutType);
    void onRouteButtonClicked(int dutIndex);
    void refreshToolTips();

private:
    struct DutButtons {
        QPushButton *veth = nullptr;
        QPushButton *route = nullptr;
        QPushButton *eth = nullptr;
        QPushButton *product = nullptr;
    };

    QWidget *createConfigPane();
    QWidget *createButtonColumn(QWidget *parent);
    QWidget *createSwitchBox(QWidget *parent);
    QGroupBox *createDutBox(int dutIndex, QWidget *parent);
    QPushButton *createListButton(int dutIndex, KelvaronDUTType type, QWidget *parent);
    QLabel *createArrow(QWidget *parent);
    void buildDiagram(QWidget *container);
    QPushButton *buttonFor(int dutIndex, KelvaronDUTType type) const;
    void refreshToolTip(int dutIndex, KelvaronDUTType type);
    // Shows config.ip without running the edit handler.
    void showSwitchIp();
    void onIpTextChanged(const QString &text);
    // True, with a status message, while any tab runs a workflow.
    bool refuseWhileAnotherRuns();
    // False, with a warning box, for an empty switch IP or one the resolver
    // would read as another address.
    bool switchIpUsable();

    // The modal editing dialogs; they change config in place.
    void runIpDialog(int dutIndex, KelvaronDUTType dutType);
    void runRouteDialog(int dutIndex);

protected:
    // The board work of one configure click (with autostart) and of one sync
    // click; the slots mark the tab busy around them. Virtual so that a test
    // can put a local event loop where the board would be: what lets the user
    // reach the tab mid-run is the event processing, not the SSH traffic.
    virtual void runConfigureWorkflow();
    // True when config was replaced by the board's copy.
    virtual bool runSyncWorkflow();

private:
    SwitchConfig config;
    KelvaronSettings *settings;
    // Locked while a workflow runs, so that neither a second workflow nor an
    // edit of the bench can start from inside the first one.
    QWidget *configPane = nullptr;
    bool workflowRunning = false;
    QLineEdit *ipEdit = nullptr;
    QGridLayout *diagramGrid = nullptr;
    KelvaronDutsWidget *dutsWidget = nullptr;
    QPushButton *importButton = nullptr;
    QPushButton *configButton = nullptr;
    QPushButton *exportButton = nullptr;
    QPushButton *syncButton = nullptr;
    QPushButton *hostButton = nullptr;
    std::array<DutButtons, DUT_COUNT> dutButtons;
    KelvaronCommandManager *commandManager = nullptr;
};
