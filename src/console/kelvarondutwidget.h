#pragma once

#include "consoleoutputbuffer.h"

#include <QModelIndex>
#include <QString>
#include <QWidget>

#include <atomic>

class QCheckBox;
class QListView;
class QPushButton;
class QTimer;
class CommandLineEdit;
class KelvaronCommandManager;
class KelvaronDUTLogModel;
class KelvaronSettings;
class SSHHelper;

// The console of one DUT: its own SSH session to the board, a command line
// whose commands run inside the DUT's network namespace (rewritten as the
// command rewriting says), their output streamed live into its log model,
// optionally repeated in a loop with a one-second pause. Everything it shows
// is masked (consolemask.h).
//
// GUI thread only. The session's signals arrive queued from its reader
// thread; connecting blocks for at most the connect time-out under a wait
// cursor. A session the SSH layer loses for good puts the console in its
// disconnected state; one it gets back resumes a loop.
class KelvaronDutWidget : public QWidget
{
    Q_OBJECT
public:
    static constexpr int ConnectTimeoutMs = 5000;
    static constexpr int LoopPauseMs = 1000;

    // switchIp: the tab's switch IP, owned by the tab and outliving the
    // console; read at every connect.
    KelvaronDutWidget(int dutIndex, const QString *switchIp, QWidget *parent = nullptr);
    ~KelvaronDutWidget() override;

    // Not owned. Its completer serves the command line.
    void setCommandManager(KelvaronCommandManager *manager);
    // A connected console reconnects to the tab's (new) switch IP; a console
    // that is not connected stays as it is.
    void handleSwitchIpChanged();

    int dutNumber() const { return dutIndex + 1; }
    bool isSessionUp() const { return sessionUp; }
    KelvaronDUTLogModel *logModel() const { return model; }

signals:
    void connectionStateChanged(int dutIndex, bool connected);
    void executionStateChanged(int dutIndex, bool executing);

public slots:
    void onConnectButtonClicked();
    void onDisconnectButtonClicked();
    void onExecuteButtonClicked();
    void onStopButtonClicked();
    void onCommandEnterPressed();
    void onReconnected();
    void onCommandOutputReceived(const QString &output);
    void onCommandErrorReceived(const QString &error);
    void onCommandFinished(int exitCode);
    void onConnectionLost(const QString &reason);
    void onClearOutputClicked();
    void onSaveLogClicked();
    void onLogViewDoubleClicked(const QModelIndex &index);
    void onDataUpdateTimeout();
    void onViewUpdateTimeout();

private:
    QWidget *createControlPanel();
    QWidget *createInputPanel();
    QWidget *createOutputPanel();
    void wireSession();

    // Every connect of this console goes through here.
    bool connectSession();
    void appendConsoleLine(const QString &text, bool isError);
    // A console message: the output already received comes first.
    void showMessage(const QString &text, bool isError = false);
    void bufferOutput(const QString &text, bool isError);
    void flushOutput(bool withPartialLines);
    bool runCommand(const QString &command);
    void finishCommand(int exitCode);
    void scheduleLoopRun();
    void onLoopTimeout();
    void handleReconnected();
    void handleConnectionLost(const QString &reason);
    void enterDisconnectedState(const QString &message, bool isError = false);
    void applyRunState(bool running);
    void setControls(bool connect, bool disconnect, bool commandLine, bool execute, bool stop, bool loopBox);

    int dutIndex;
    KelvaronSettings *settings;
    KelvaronCommandManager *commandManager = nullptr;
    const QString *switchIp;
    QString loopCommand;
    std::atomic<bool> loopFlag{false};
    SSHHelper *sshHelper = nullptr;

    QPushButton *connectButton = nullptr;
    QPushButton *disconnectButton = nullptr;
    QPushButton *clearButton = nullptr;
    QPushButton *saveButton = nullptr;
    CommandLineEdit *commandLine = nullptr;
    QPushButton *executeButton = nullptr;
    QPushButton *stopButton = nullptr;
    QCheckBox *loopCheckBox = nullptr;
    QListView *logView = nullptr;
    KelvaronDUTLogModel *model = nullptr;
    QTimer *dataTimer = nullptr;
    QTimer *viewTimer = nullptr;

    // What the console believes of its session: set by a successful connect,
    // cleared when it enters its disconnected state. The SSH layer's own view
    // (isConnected) is false for a while during an automatic reconnect.
    bool sessionUp = false;
    // One pending loop run at most, however many reports ask for it.
    QTimer *loopTimer = nullptr;
    ConsoleOutputBuffer outputBuffer;
    QTimer *flushTimer = nullptr;
    QTimer *partialTimer = nullptr;
};
