/*
 * Runs one DUT console: buttons, a command line and a list view over a KelvaronDUTLogModel, all
 * driven by queued SSHHelper signals. Output chunks collect in a ConsoleOutputBuffer. A
 * single-shot timer started at most once per FlushDelayMs hands complete lines to the model. A
 * quiet timer restarted by every chunk also hands over unterminated rests. The console's own
 * messages flush complete lines first, so they land after output already received. A finished
 * command, a reconnect and a lost session are each queued once more before they are handled. Then
 * sessionUp and loopFlag decide whether controls reset, a loop run is scheduled through loopTimer,
 * or nothing happens.
 */
#include "kelvarondutwidget.h"

#include "boardconnect.h"
#include "commandlineedit.h"
#include "commandrewrite.h"
#include "consolemask.h"
#include "filedialogs.h"
#include "kelvaroncommandmanager.h"
#include "kelvarondutlogmodel.h"
#include "kelvaronsettings.h"
#include "klog.h"
#include "messageboxes.h"
#include "sshhelper.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCompleter>
#include <QCursor>
#include <QDateTime>
#include <QDir>
#include <QHBoxLayout>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

// How often queued lines are drained into rows.
constexpr int DataIntervalMs = 100;
// How often the visible rows are repainted.
constexpr int ViewIntervalMs = 500;
// Output is handed to the log model at most this often, so a board that
// floods a console costs the GUI thread a bounded amount per second.
constexpr int FlushDelayMs = 20;
// An unterminated line (a prompt) shows once the stream has been quiet
// this long.
constexpr int PartialLineDelayMs = 300;
// How long the "copied" tooltip stays up after a double click.
constexpr int CopiedTipMs = 2000;

// Sets the wait cursor for its scope and restores it at the end, including on early returns.
class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

QHBoxLayout *panelLayout(QWidget *panel)
{
    auto *layout = new QHBoxLayout(panel);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->setSpacing(5);
    return layout;
}

} // namespace

// The buffer keeps at most MaxRows complete lines, as the model could show no more.
KelvaronDutWidget::KelvaronDutWidget(int dutIndex, const QString *switchIp, QWidget *parent)
    : QWidget(parent),
      dutIndex(dutIndex),
      settings(KelvaronSettings::instance()),
      switchIp(switchIp),
      outputBuffer(KelvaronDUTLogModel::MaxRows)
{
    // Both are children of this widget and are deleted with it.
    sshHelper = new SSHHelper(this);
    model = new KelvaronDUTLogModel(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->setSpacing(5);
    layout->addWidget(createControlPanel());
    layout->addWidget(createInputPanel());
    layout->addWidget(createOutputPanel(), 1);

    dataTimer = new QTimer(this);
    viewTimer = new QTimer(this);
    loopTimer = new QTimer(this);
    // One pause per loop run; scheduleLoopRun starts it again for the next one.
    loopTimer->setSingleShot(true);
    loopTimer->setInterval(LoopPauseMs);
    flushTimer = new QTimer(this);
    // Started only while inactive, so a steady stream still gets a flush every FlushDelayMs
    // instead of postponing it.
    flushTimer->setSingleShot(true);
    flushTimer->setInterval(FlushDelayMs);
    partialTimer = new QTimer(this);
    // Restarted by every chunk, so it fires only after PartialLineDelayMs without output.
    partialTimer->setSingleShot(true);
    partialTimer->setInterval(PartialLineDelayMs);

    wireSession();
    connect(dataTimer, &QTimer::timeout, this, &KelvaronDutWidget::onDataUpdateTimeout);
    connect(viewTimer, &QTimer::timeout, this, &KelvaronDutWidget::onViewUpdateTimeout);
    connect(loopTimer, &QTimer::timeout, this, &KelvaronDutWidget::onLoopTimeout);
    // The flush timer hands over complete lines only; the quiet timer also hands over the rests.
    connect(flushTimer, &QTimer::timeout, this, [this] { flushOutput(false); });
    connect(partialTimer, &QTimer::timeout, this, [this] { flushOutput(true); });
    dataTimer->start(DataIntervalMs);
    viewTimer->start(ViewIntervalMs);
}

// Stops the timers and clears the loop flag, then stops any command and closes the session.
KelvaronDutWidget::~KelvaronDutWidget()
{
    dataTimer->stop();
    viewTimer->stop();
    loopTimer->stop();
    loopFlag = false;
    sshHelper->stopCommand();
    sshHelper->disconnectFromHost();
}

QWidget *KelvaronDutWidget::createControlPanel()
{
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("controlPanel"));
    QHBoxLayout *layout = panelLayout(panel);
    // Buttons are added to the row in the order they are made, so the call order below is their
    // order from left to right.
    auto makeButton = [this, panel, layout](const char *name, const QString &text, QStyle::StandardPixmap icon,
                                            const QString &tip) {
        auto *button = new QPushButton(style()->standardIcon(icon), text, panel);
        button->setObjectName(QLatin1String(name));
        if (!tip.isEmpty())
            button->setToolTip(tip);
        layout->addWidget(button);
        return button;
    };
    connectButton = makeButton("connectButton", tr("连接"), QStyle::SP_MediaPlay, tr("连接到DUT%1").arg(dutNumber()));
    disconnectButton = makeButton("disconnectButton", tr("断开"), QStyle::SP_MediaStop,
                                  tr("断开与DUT%1的连接").arg(dutNumber()));
    // Enabled only by a successful connect.
    disconnectButton->setEnabled(false);
    clearButton = makeButton("clearButton", tr("清空日志"), QStyle::SP_DialogResetButton, QString());
    saveButton = makeButton("saveButton", tr("保存日志"), QStyle::SP_DialogSaveButton,
                            tr("保存DUT%1的日志到文件").arg(dutNumber()));
    // Keeps the buttons at the left edge.
    layout->addStretch();

    connect(connectButton, &QPushButton::clicked, this, &KelvaronDutWidget::onConnectButtonClicked);
    connect(disconnectButton, &QPushButton::clicked, this, &KelvaronDutWidget::onDisconnectButtonClicked);
    connect(clearButton, &QPushButton::clicked, this, &KelvaronDutWidget::onClearOutputClicked);
    connect(saveButton, &QPushButton::clicked, this, &KelvaronDutWidget::onSaveLogClicked);
    return panel;
}

QWidget *KelvaronDutWidget::createInputPanel()
{
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("inputPanel"));
    QHBoxLayout *layout = panelLayout(panel);

    commandLine = new CommandLineEdit(panel);
    commandLine->setObjectName(QStringLiteral("commandLine"));
    commandLine->setPlaceholderText(tr("输入命令，如: ping 192.168.1.100 -c 4"));
    // The whole input row stays disabled until a connection succeeds.
    commandLine->setEnabled(false);
    executeButton = new QPushButton(style()->standardIcon(QStyle::SP_CommandLink), tr("执行"), panel);
    executeButton->setObjectName(QStringLiteral("executeButton"));
    executeButton->setEnabled(false);
    stopButton = new QPushButton(style()->standardIcon(QStyle::SP_MediaStop), tr("停止"), panel);
    stopButton->setObjectName(QStringLiteral("stopButton"));
    stopButton->setEnabled(false);
    loopCheckBox = new QCheckBox(tr("循环"), panel);
    loopCheckBox->setObjectName(QStringLiteral("loopCheckBox"));
    // The pause is shown in seconds with one decimal: a LoopPauseMs of 1500 would read 1.5.
    loopCheckBox->setToolTip(tr("勾选后将循环执行命令，间隔%1秒").arg(LoopPauseMs / 1000.0, 0, 'f', 1));
    loopCheckBox->setEnabled(false);
    layout->addWidget(commandLine);
    layout->addWidget(executeButton);
    layout->addWidget(stopButton);
    layout->addWidget(loopCheckBox);

    connect(commandLine, &CommandLineEdit::enterPressed, this, &KelvaronDutWidget::onCommandEnterPressed);
    connect(executeButton, &QPushButton::clicked, this, &KelvaronDutWidget::onExecuteButtonClicked);
    connect(stopButton, &QPushButton::clicked, this, &KelvaronDutWidget::onStopButtonClicked);
    return panel;
}

QWidget *KelvaronDutWidget::createOutputPanel()
{
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("outputPanel"));
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->setSpacing(3);

    logView = new QListView(panel);
    logView->setObjectName(QStringLiteral("logView"));
    logView->setModel(model);
    logView->setAlternatingRowColors(true);
    logView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    logView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // One height for every row lets the view skip asking each row for its size.
    logView->setUniformItemSizes(true);
    logView->setFont(QFont(QStringLiteral("Courier New"), 10));
    logView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    logView->setItemDelegate(new QStyledItemDelegate(logView));
    layout->addWidget(logView);

    QScrollBar *bar = logView->verticalScrollBar();
    // Every scroll move updates the model's visible row range and its auto-scroll flag.
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
        model->updateVisibleWindow(logView->viewport()->height(), value, bar->maximum());
    });
    // After a drain with auto-scroll on, the model asks the view to jump to the newest row.
    connect(model, &KelvaronDUTLogModel::needScrollToBottom, logView, &QListView::scrollToBottom);
    connect(logView, &QListView::doubleClicked, this, &KelvaronDutWidget::onLogViewDoubleClicked);
    return panel;
}

void KelvaronDutWidget::wireSession()
{
    // Queued delivery runs these slots in this widget's event loop, in the order SSHHelper emitted
    // them, whatever thread emits.
    connect(sshHelper, &SSHHelper::sigReconnected, this, &KelvaronDutWidget::onReconnected, Qt::QueuedConnection);
    connect(sshHelper, &SSHHelper::sigExecuteCommandOutput, this, &KelvaronDutWidget::onCommandOutputReceived,
            Qt::QueuedConnection);
    connect(sshHelper, &SSHHelper::sigExecuteCommandError, this, &KelvaronDutWidget::onCommandErrorReceived,
            Qt::QueuedConnection);
    connect(sshHelper, &SSHHelper::sigExecuteCommandFinished, this, &KelvaronDutWidget::onCommandFinished,
            Qt::QueuedConnection);
    connect(sshHelper, &SSHHelper::sigConnectionLost, this, &KelvaronDutWidget::onConnectionLost,
            Qt::QueuedConnection);
}

void KelvaronDutWidget::setCommandManager(KelvaronCommandManager *manager)
{
    commandManager = manager;
    // The completer is set only when a manager is given.
    if (commandManager && commandLine)
        commandLine->setCompleter(commandManager->commandCompleter());
}

bool KelvaronDutWidget::connectSession()
{
    // A null IP pointer is treated as an empty address.
    const QString ip = switchIp ? *switchIp : QString();
    return connectToBoard(*sshHelper, this, ip, static_cast<int>(settings->sshPort), settings->sshUser,
                          settings->sshPassword, ConnectTimeoutMs);
}

void KelvaronDutWidget::appendConsoleLine(const QString &text, bool isError)
{
    // Every line, including the console's own messages, is masked before it reaches the model.
    if (model)
        model->onCommandOutputReceived(maskConsoleText(text), isError);
}

void KelvaronDutWidget::showMessage(const QString &text, bool isError)
{
    // Complete lines received so far go in first, so the message follows them. An unterminated
    // rest stays buffered.
    flushOutput(false);
    appendConsoleLine(text, isError);
}

void KelvaronDutWidget::bufferOutput(const QString &text, bool isError)
{
    // An empty chunk starts no timer.
    if (text.isEmpty())
        return;
    outputBuffer.append(text, isError);
    if (!flushTimer->isActive())
        flushTimer->start();
    partialTimer->start();
}

void KelvaronDutWidget::flushOutput(bool withPartialLines)
{
    // Complete lines go in oldest first; one piece may hold many lines, which the model splits at
    // line feeds.
    for (const ConsoleOutputBuffer::Piece &piece : outputBuffer.takeLines())
        appendConsoleLine(piece.text, piece.isError);
    // The output rest goes before the error rest.
    if (withPartialLines)
        for (const ConsoleOutputBuffer::Piece &piece : outputBuffer.takePartial())
            appendConsoleLine(piece.text, piece.isError);
}

// The six flags follow the button order: connect, disconnect, command line, execute, stop, loop
// box.
void KelvaronDutWidget::setControls(bool connect, bool disconnect, bool line, bool execute, bool stop, bool loopBox)
{
    connectButton->setEnabled(connect);
    disconnectButton->setEnabled(disconnect);
    commandLine->setEnabled(line);
    executeButton->setEnabled(execute);
    stopButton->setEnabled(stop);
    loopCheckBox->setEnabled(loopBox);
}

void KelvaronDutWidget::onConnectButtonClicked()
{
    // The shared address is read at each click, so a changed IP takes effect on the next connect.
    const QString ip = switchIp ? *switchIp : QString();
    if (ip.isEmpty()) {
        MessageBoxes::warning(this, tr("错误"), tr("交换机的IP地址未设置。"));
        return;
    }
    // The cursor stays busy through the blocking connect and is restored on any return below.
    WaitCursor wait;
    showMessage(tr("正在连接到交换机..."));
    if (!connectSession()) {
        klog::warning("DUT{} console cannot connect to {}", dutNumber(), klog::text(ip));
        showMessage(tr("连接交换机失败，请检查IP或网络配置。"), true);
        return;
    }
    sessionUp = true;
    // With a loop still flagged, the command line and Execute stay locked and Stop stays enabled;
    // otherwise the reverse.
    const bool looping = loopFlag;
    setControls(false, true, !looping, !looping, looping, true);
    emit connectionStateChanged(dutIndex, true);
    showMessage(tr("已成功连接到交换机。"));
}

void KelvaronDutWidget::onDisconnectButtonClicked()
{
    enterDisconnectedState(tr("已断开与交换机的连接。"));
}

// Shared by a user disconnect, a lost session and a failed reconnect. The loop flag is cleared
// first, so a queued finish cannot schedule another run.
void KelvaronDutWidget::enterDisconnectedState(const QString &message, bool isError)
{
    loopFlag = false;
    loopTimer->stop();
    sshHelper->stopCommand();
    sshHelper->disconnectFromHost();
    // From here, the queued finish, reconnect and lost-session handlers return early.
    sessionUp = false;
    setControls(true, false, false, false, false, false);
    emit connectionStateChanged(dutIndex, false);
    showMessage(message, isError);
}

void KelvaronDutWidget::onExecuteButtonClicked()
{
    // A previous loop's command is dropped even if the new input turns out empty.
    loopCommand.clear();
    const QString typed = commandLine->text().trimmed();
    if (typed.isEmpty())
        return;
    // Only one command may run at a time.
    if (sshHelper->isCommandRunning()) {
        showMessage(tr("请先停止当前命令。"), true);
        return;
    }
    // The loop box is read only when a command starts.
    loopFlag = loopCheckBox->isChecked();
    showMessage(tr("%1执行命令: %2").arg(loopFlag ? tr("循环") : QString(), typed));
    // The typed text is shown and stored in the history, while the rewritten command is what runs.
    const QString command = rewriteConsoleCommand(dutNumber(), typed);
    if (loopFlag)
        loopCommand = command;
    if (!runCommand(command)) {
        loopFlag = false;
        return;
    }
    // Only commands that actually started enter the history.
    if (commandManager)
        commandManager->addCommand(typed);
    setControls(false, true, false, false, true, false);
    emit executionStateChanged(dutIndex, true);
}

bool KelvaronDutWidget::runCommand(const QString &command)
{
    if (!sshHelper->isConnected()) {
        showMessage(tr("DUT%1 未连接，无法执行命令").arg(dutNumber()), true);
        return false;
    }
    if (!sshHelper->startCommand(command, 0)) {
        klog::warning("DUT{} console could not start a command", dutNumber());
        return false;
    }
    return true;
}

void KelvaronDutWidget::onCommandEnterPressed()
{
    // Enter acts only in the connected, idle state, the one in which Execute is enabled.
    if (executeButton->isEnabled() && !sshHelper->isCommandRunning())
        onExecuteButtonClicked();
}

void KelvaronDutWidget::onCommandOutputReceived(const QString &output)
{
    bufferOutput(output, false);
}

void KelvaronDutWidget::onCommandErrorReceived(const QString &error)
{
    bufferOutput(error, true);
}

void KelvaronDutWidget::onCommandFinished(int exitCode)
{
    // Queued once more, so that it follows the output already queued.
    QMetaObject::invokeMethod(this, [this, exitCode] { finishCommand(exitCode); }, Qt::QueuedConnection);
}

// The finish report arrives behind the output queued before it, so a full flush here puts the last
// rest, such as a prompt, above the exit message.
void KelvaronDutWidget::finishCommand(int exitCode)
{
    flushOutput(true);
    // A non-zero exit code shows the message as an error line.
    showMessage(tr("命令执行完成 (退出码: %1)").arg(exitCode), exitCode != 0);
    // A session lost for good has already put the controls in their
    // disconnected state.
    if (!sessionUp)
        return;
    // During a loop the controls keep their running state, and the next run waits for loopTimer.
    if (loopFlag) {
        scheduleLoopRun();
        return;
    }
    // Back to connected and idle: command line, Execute and the loop box are usable again.
    setControls(false, true, true, true, false, true);
    emit executionStateChanged(dutIndex, false);
}

void KelvaronDutWidget::scheduleLoopRun()
{
    // The end of a command dropped with its connection and the reconnect
    // that follows both ask for the next run; one timer serves both.
    if (loopFlag && sshHelper->isConnected() && !loopTimer->isActive())
        loopTimer->start();
}

void KelvaronDutWidget::onLoopTimeout()
{
    // Nothing runs if the loop was stopped, the user disconnected, or the connection is not back
    // yet.
    if (!loopFlag || !sessionUp || !sshHelper->isConnected())
        return;
    if (sshHelper->isCommandRunning())
        return; // its end schedules the next run
    // A run that fails to start is retried after another pause, as long as the connection is up.
    if (!runCommand(loopCommand))
        scheduleLoopRun();
}

void KelvaronDutWidget::onStopButtonClicked()
{
    // The wording depends on the loop flag, so the message goes out before the flag is cleared.
    showMessage(loopFlag ? tr("手动停止循环命令执行。") : tr("手动停止命令执行。"));
    loopFlag = false;
    loopTimer->stop();
    sshHelper->stopCommand();
    loopCommand.clear();
    // Controls return to idle at once, without waiting for the stopped command's finish report.
    setControls(false, true, true, true, false, true);
    emit executionStateChanged(dutIndex, false);
}

void KelvaronDutWidget::onReconnected()
{
    // After the end report of the dropped command, which is queued twice.
    QMetaObject::invokeMethod(this, [this] { handleReconnected(); }, Qt::QueuedConnection);
}

void KelvaronDutWidget::handleReconnected()
{
    // A reconnect after the user disconnected is ignored.
    if (!sessionUp)
        return;
    showMessage(tr("连接已恢复。"));
    scheduleLoopRun();
}

void KelvaronDutWidget::onConnectionLost(const QString &reason)
{
    QMetaObject::invokeMethod(this, [this, reason] { handleConnectionLost(reason); }, Qt::QueuedConnection);
}

void KelvaronDutWidget::handleConnectionLost(const QString &reason)
{
    // Ignored once this console has already left its session.
    if (!sessionUp)
        return;
    klog::warning("DUT{} console lost its session to the board: {}", dutNumber(), klog::text(reason));
    enterDisconnectedState(tr("与交换机的连接已断开，自动重连失败，请检查网络后手动连接。"), true);
}

void KelvaronDutWidget::handleSwitchIpChanged()
{
    // Only a console with a session reconnects; others pick up the new address at their next
    // connect.
    if (!sessionUp)
        return;
    showMessage(tr("交换机IP已更改，尝试连接中..."));
    // The old session is closed before the new address is tried. The wait cursor covers only the
    // blocking connect.
    sshHelper->disconnectFromHost();
    bool connected = false;
    {
        WaitCursor wait;
        connected = connectSession();
    }
    if (!connected) {
        enterDisconnectedState(tr("连接交换机失败，请稍后手动连接。"));
        return;
    }
    // The old session took its command with it; a loop goes on here.
    applyRunState(sshHelper->isCommandRunning());
    showMessage(tr("重连成功。"));
    scheduleLoopRun();
}

// A flagged loop counts as running even during the pause between runs.
void KelvaronDutWidget::applyRunState(bool running)
{
    if (running || loopFlag)
        setControls(false, true, false, false, true, false);
    else
        setControls(false, true, true, true, false, true);
    emit executionStateChanged(dutIndex, running || loopFlag);
}

void KelvaronDutWidget::onClearOutputClicked()
{
    // Clears queued lines and rows. Output still waiting in outputBuffer is not cleared.
    model->clearLog();
}

void KelvaronDutWidget::onSaveLogClicked()
{
    // An empty log opens no dialog.
    if (model->rowCount() == 0)
        return;
    // The default name looks like "DUT3_log_yyyyMMdd_hhmmss.txt" and is placed in the home folder.
    const QString name = QStringLiteral("DUT%1_log_%2.txt")
                             .arg(dutNumber())
                             .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_hhmmss")));
    const QString path = FileDialogs::getSaveFileName(this, tr("保存日志文件"), QDir::home().filePath(name),
                                                      tr("文本文件 (*.txt)"));
    // An empty path means the dialog was cancelled.
    if (path.isEmpty())
        return;
    if (model->saveLogToFile(path))
        MessageBoxes::information(this, tr("保存成功"), tr("日志已保存到:\n%1").arg(path));
    else
        MessageBoxes::critical(this, tr("保存失败"), tr("无法保存日志到文件:\n%1").arg(path));
}

void KelvaronDutWidget::onLogViewDoubleClicked(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    // Copies the displayed text, time stamp included.
    const QString text = model->data(index, Qt::DisplayRole).toString();
    if (text.isEmpty())
        return;
    QApplication::clipboard()->setText(text);
    QToolTip::showText(QCursor::pos(), tr("已复制到剪贴板"), this, QRect(), CopiedTipMs);
}

void KelvaronDutWidget::onDataUpdateTimeout()
{
    // The return value is not needed here: scrolling follows from the model's needScrollToBottom
    // signal.
    model->drainQueue();
}

void KelvaronDutWidget::onViewUpdateTimeout()
{
    model->refreshVisibleRows();
    // The view does not jump while the user holds the scroll bar's slider.
    if (model->isAutoScroll() && !logView->verticalScrollBar()->isSliderDown())
        logView->scrollToBottom();
}
