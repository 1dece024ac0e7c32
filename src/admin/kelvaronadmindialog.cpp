/*
 * Builds and drives an SSH console dialog with three groups: connection, upload and command. Which
 * parts are enabled follows enterState, from the connected state and from whether SSHHelper
 * reports a command running. Connecting parses the typed line with AdminTarget, stores user, host
 * and port in members, and opens the session through connectSession. Command output, errors and
 * the finish arrive as queued SSHHelper signals and are added to the output pane. Each executed
 * command goes into recentCommands, which feeds the history menu, and export and import pass the
 * fields and that list through AdminProfile's JSON.
 */
#include "kelvaronadmindialog.h"

#include "adminprofile.h"
#include "atomicwrite.h"
#include "boardconnect.h"
#include "filedialogs.h"
#include "kelvaronsettings.h"
#include "klog.h"
#include "messageboxes.h"
#include "sshhelper.h"
#include "uiutils.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// The connect timeout in milliseconds handed to connectToBoard.
constexpr int kConnectTimeoutMs = 5000;
// A command that prints without end must not grow the pane without bound.
constexpr int kMaxOutputBlocks = 20000;

// Gives every group and the dialog the same tight margins and spacing.
QVBoxLayout *innerLayout(QWidget *parent)
{
    auto *layout = new QVBoxLayout(parent);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->setSpacing(5);
    return layout;
}

// Object names let each button be found by name, for example with findChild.
QPushButton *namedButton(const QString &text, const char *name, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    return button;
}

} // namespace

// ssh has this dialog as its Qt parent, so it is deleted with the dialog.
KelvaronAdminDialog::KelvaronAdminDialog(QWidget *parent)
    : QDialog(parent), settings(KelvaronSettings::instance()), ssh(new SSHHelper(this))
{
    setWindowTitle(tr("交换机管理"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    resize(640, 480);
    buildLayout();
    connectSignals();
    // Because the remote field starts filled, choseLocalPath only suggests a remote path after the
    // user has cleared this field.
    remotePathEdit->setText(QStringLiteral("/tmp"));
    // enterState needs every widget built first, and rebuildRecentMenu needs historyMenu and ssh.
    enterState(State::Disconnected);
    rebuildRecentMenu();
}

// The default destructor is enough: ssh and every widget have a Qt parent chain ending at this
// dialog and are deleted with it.
KelvaronAdminDialog::~KelvaronAdminDialog() = default;

void KelvaronAdminDialog::buildLayout()
{
    auto *layout = innerLayout(this);
    layout->addWidget(buildConnectionGroup());
    layout->addWidget(buildUploadGroup());
    layout->addWidget(buildCommandGroup(), 1);
}

QGroupBox *KelvaronAdminDialog::buildConnectionGroup()
{
    auto *group = new QGroupBox(tr("SSH连接"), this);
    auto *layout = innerLayout(group);
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(tr("连接地址:"), group));
    connectionEdit = new QLineEdit(group);
    connectionEdit->setObjectName(QStringLiteral("connectionEdit"));
    connectionEdit->setPlaceholderText(tr("user@host:port (例如: zentak@192.168.1.1:22)"));
    row->addWidget(connectionEdit, 1);
    layout->addLayout(row);

    auto *buttons = new QHBoxLayout;
    connectButton = namedButton(tr("连接"), "connectButton", group);
    disconnectButton = namedButton(tr("断开连接"), "disconnectButton", group);
    exportButton = namedButton(tr("导出配置"), "exportButton", group);
    importButton = namedButton(tr("导入配置"), "importButton", group);
    for (QPushButton *button : {connectButton, disconnectButton, exportButton, importButton})
        buttons->addWidget(button);
    buttons->addStretch();
    layout->addLayout(buttons);
    return group;
}

QGroupBox *KelvaronAdminDialog::buildUploadGroup()
{
    uploadGroup = new QGroupBox(tr("文件上传"), this);
    auto *layout = innerLayout(uploadGroup);
    auto *modeRow = new QHBoxLayout;
    fileRadio = new QRadioButton(tr("文件"), uploadGroup);
    folderRadio = new QRadioButton(tr("文件夹"), uploadGroup);
    auto *modes = new QButtonGroup(uploadGroup);
    modes->setExclusive(true);
    modes->addButton(fileRadio);
    modes->addButton(folderRadio);
    // Folder mode starts checked, which is why browseFileButton is hidden just below.
    folderRadio->setChecked(true);
    modeRow->addWidget(fileRadio);
    modeRow->addWidget(folderRadio);
    modeRow->addStretch();
    layout->addLayout(modeRow);

    auto *localRow = new QHBoxLayout;
    localRow->addWidget(new QLabel(tr("本地路径:"), uploadGroup));
    localPathEdit = new QLineEdit(uploadGroup);
    localPathEdit->setObjectName(QStringLiteral("localPathEdit"));
    localRow->addWidget(localPathEdit, 1);
    browseFileButton = namedButton(tr("浏览文件..."), "browseFileButton", uploadGroup);
    browseFolderButton = namedButton(tr("浏览文件夹..."), "browseFolderButton", uploadGroup);
    browseFileButton->hide();
    localRow->addWidget(browseFileButton);
    localRow->addWidget(browseFolderButton);
    layout->addLayout(localRow);

    auto *remoteRow = new QHBoxLayout;
    remoteRow->addWidget(new QLabel(tr("远程路径:"), uploadGroup));
    remotePathEdit = new QLineEdit(uploadGroup);
    remotePathEdit->setObjectName(QStringLiteral("remotePathEdit"));
    remotePathEdit->setPlaceholderText(tr("例如: /usr/local/bin"));
    remoteRow->addWidget(remotePathEdit, 1);
    layout->addLayout(remoteRow);

    auto *uploadRow = new QHBoxLayout;
    uploadRow->addStretch();
    uploadButton = namedButton(tr("上传"), "uploadButton", uploadGroup);
    uploadRow->addWidget(uploadButton);
    layout->addLayout(uploadRow);
    return uploadGroup;
}

QGroupBox *KelvaronAdminDialog::buildCommandGroup()
{
    commandGroup = new QGroupBox(tr("命令执行"), this);
    auto *layout = innerLayout(commandGroup);
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(tr("命令:"), commandGroup));
    commandEdit = new QLineEdit(commandGroup);
    commandEdit->setObjectName(QStringLiteral("commandEdit"));
    commandEdit->setPlaceholderText(tr("输入要执行的命令 (按Enter执行)"));
    row->addWidget(commandEdit, 1);
    historyButton = namedButton(tr("历史"), "historyButton", commandGroup);
    historyMenu = new QMenu(historyButton);
    historyButton->setMenu(historyMenu);
    executeButton = namedButton(tr("执行"), "executeButton", commandGroup);
    stopButton = namedButton(tr("停止"), "stopButton", commandGroup);
    row->addWidget(historyButton);
    row->addWidget(executeButton);
    row->addWidget(stopButton);
    layout->addLayout(row);

    layout->addWidget(new QLabel(tr("输出:"), commandGroup));
    outputEdit = new QTextEdit(commandGroup);
    outputEdit->setObjectName(QStringLiteral("outputEdit"));
    outputEdit->setReadOnly(true);
    outputEdit->setFont(QFont(QStringLiteral("Courier New"), 9));
    // Past this many blocks the document drops its oldest ones, so only the latest output stays.
    outputEdit->document()->setMaximumBlockCount(kMaxOutputBlocks);
    layout->addWidget(outputEdit, 1);
    return commandGroup;
}

void KelvaronAdminDialog::connectSignals()
{
    connect(connectButton, &QPushButton::clicked, this, &KelvaronAdminDialog::onConnectClicked);
    connect(disconnectButton, &QPushButton::clicked, this, &KelvaronAdminDialog::onDisconnectClicked);
    connect(exportButton, &QPushButton::clicked, this, &KelvaronAdminDialog::onExportConfigClicked);
    connect(importButton, &QPushButton::clicked, this, &KelvaronAdminDialog::onImportConfigClicked);
    connect(browseFileButton, &QPushButton::clicked, this, &KelvaronAdminDialog::onBrowseFileClicked);
    connect(browseFolderButton, &QPushButton::clicked, this, &KelvaronAdminDialog::onBrowseFolderClicked);
    connect(uploadButton, &QPushButton::clicked, this, &KelvaronAdminDialog::onUploadClicked);
    connect(executeButton, &QPushButton::clicked, this, &KelvaronAdminDialog::onExecuteCommandClicked);
    connect(stopButton, &QPushButton::clicked, this, &KelvaronAdminDialog::onStopCommandClicked);
    connect(historyMenu, &QMenu::triggered, this, &KelvaronAdminDialog::onRecentCommandTriggered);
    // The two radios share an exclusive group, so checking either one emits toggled on fileRadio.
    // Watching that single signal is enough to swap the browse buttons.
    connect(fileRadio, &QRadioButton::toggled, this, [this](bool fileMode) {
        browseFileButton->setVisible(fileMode);
        browseFolderButton->setVisible(!fileMode);
    });
    // The reader thread emits; the slots run on this dialog's thread.
    connect(ssh, &SSHHelper::sigExecuteCommandOutput, this, &KelvaronAdminDialog::onCommandOutputReceived,
            Qt::QueuedConnection);
    connect(ssh, &SSHHelper::sigExecuteCommandError, this, &KelvaronAdminDialog::onCommandErrorReceived,
            Qt::QueuedConnection);
    connect(ssh, &SSHHelper::sigExecuteCommandFinished, this, &KelvaronAdminDialog::onCommandFinished,
            Qt::QueuedConnection);
    connect(ssh, &SSHHelper::fileTransferProgress, this, &KelvaronAdminDialog::onFileTransferProgress,
            Qt::QueuedConnection);
}

void KelvaronAdminDialog::enterState(State state)
{
    const bool connected = state == State::Connected;
    // The running state is derived on each call rather than stored. Connected with a command in
    // flight turns execute off and stop on. Disconnected turns both off, whatever the helper
    // reports.
    const bool running = connected && ssh->isCommandRunning();
    connectionEdit->setEnabled(!connected);
    connectButton->setEnabled(!connected);
    // Import stays off while connected because it rewrites connectionEdit, the line the open
    // session came from.
    importButton->setEnabled(!connected);
    exportButton->setEnabled(true);
    disconnectButton->setEnabled(connected);
    uploadGroup->setEnabled(connected);
    commandGroup->setEnabled(connected);
    executeButton->setEnabled(connected && !running);
    stopButton->setEnabled(running);
    // The history button needs at least one remembered command as well as a connection.
    historyButton->setEnabled(connected && !recentCommands.isEmpty());
}

void KelvaronAdminDialog::appendLine(const QString &text)
{
    // append starts a new paragraph, unlike appendStream. The scroll keeps the newest line in
    // view.
    outputEdit->append(text);
    outputEdit->verticalScrollBar()->setValue(outputEdit->verticalScrollBar()->maximum());
}

void KelvaronAdminDialog::appendStream(const QString &text)
{
    // Output arrives in pieces cut wherever a read ended: each piece goes on
    // where the last one stopped, so lines are not broken at the cuts.
    QTextCursor cursor(outputEdit->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
    outputEdit->verticalScrollBar()->setValue(outputEdit->verticalScrollBar()->maximum());
}

bool KelvaronAdminDialog::connectSession(const QString &secret)
{
    // host, port and user are read from the members, so onConnectClicked must store them before
    // calling this.
    return connectToBoard(*ssh, this, host, port, user, secret, kConnectTimeoutMs);
}

void KelvaronAdminDialog::onConnectClicked()
{
    AdminTarget target;
    if (!AdminTarget::parse(connectionEdit->text(), &target)) {
        MessageBoxes::warning(this, tr("连接格式错误"), tr("请输入有效的连接地址，格式: user@host:port"));
        return;
    }
    // The members take the parsed target before the password prompt, so they keep it even when the
    // prompt is cancelled.
    user = target.user;
    host = target.host;
    port = target.port;
    const QString secret = Common::UiUtils::getInputText(this, tr("SSH密码"),
                                                         tr("请输入%1@%2的密码:").arg(user, host), QString(), true);
    // A cancelled prompt or an empty password both stop here without connecting.
    if (secret.isEmpty())
        return;
    password = secret;
    // The connect blocks the GUI thread. The cursor is restored before any message box, so the box
    // does not show a wait cursor.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = connectSession(password);
    QApplication::restoreOverrideCursor();
    if (!ok) {
        klog::error("Administrator console: cannot connect to {}@{}:{}", klog::text(user), klog::text(host), port);
        MessageBoxes::critical(this, tr("连接失败"), tr("无法连接到服务器，请检查连接信息和网络状态。"));
        return;
    }
    klog::info("Administrator console connected to {}@{}:{}", klog::text(user), klog::text(host), port);
    appendLine(tr("[系统] 已成功连接到 %1@%2:%3").arg(user, host).arg(port));
    enterState(State::Connected);
}

void KelvaronAdminDialog::onDisconnectClicked()
{
    // Disconnects and logs only when a session is open. The state is reset to Disconnected in
    // every case.
    if (ssh->isConnected()) {
        ssh->disconnectFromHost();
        appendLine(tr("[系统] 已断开连接"));
    }
    enterState(State::Disconnected);
}

void KelvaronAdminDialog::choseLocalPath(const QString &path)
{
    // An empty path means the file dialog was cancelled, so the field keeps its text.
    if (path.isEmpty())
        return;
    localPathEdit->setText(path);
    // Fills the remote path only when it is blank. For example, picking /home/u/fw.bin then gives
    // /tmp/fw.bin.
    if (remotePathEdit->text().trimmed().isEmpty())
        remotePathEdit->setText(QStringLiteral("/tmp/") + QFileInfo(path).fileName());
}

void KelvaronAdminDialog::onBrowseFileClicked()
{
    choseLocalPath(FileDialogs::getOpenFileName(this, tr("选择要上传的文件"), QString(), QString()));
}

void KelvaronAdminDialog::onBrowseFolderClicked()
{
    choseLocalPath(FileDialogs::getExistingDirectory(this, tr("选择要上传的文件夹"), QString()));
}

void KelvaronAdminDialog::onExecuteCommandClicked()
{
    const QString command = commandEdit->text().trimmed();
    if (command.isEmpty()) {
        MessageBoxes::warning(this, tr("命令为空"), tr("请输入要执行的命令。"));
        return;
    }
    // The command enters the history before it is started, so it is remembered even when the start
    // fails.
    AdminProfile::addRecentCommand(recentCommands, command);
    rebuildRecentMenu();
    // Each run clears the output, so the pane shows one command at a time.
    outputEdit->clear();
    appendLine(tr("[命令] %1").arg(command));
    // A line break of its own, so the command's output starts below it.
    appendLine(QString());
    // On success enterState runs again, and since isCommandRunning now reports true, stop turns on
    // and execute off. On failure the buttons stay as they were.
    if (ssh->startCommand(command, 0))
        enterState(State::Connected);
    else
        appendLine(tr("[错误] 命令执行失败或已有命令在运行"));
}

void KelvaronAdminDialog::onStopCommandClicked()
{
    ssh->stopCommand();
    appendLine(tr("[系统] 命令执行已停止"));
    // Recomputes the buttons from what the helper now reports after the stop.
    enterState(State::Connected);
}

void KelvaronAdminDialog::onCommandOutputReceived(const QString &output)
{
    appendStream(output);
}

void KelvaronAdminDialog::onCommandErrorReceived(const QString &error)
{
    appendLine(tr("[错误] %1").arg(error));
}

void KelvaronAdminDialog::onCommandFinished(int exitCode)
{
    appendLine(tr("[完成] 命令执行完毕，退出码: %1").arg(exitCode));
    // The state is chosen from ssh->isConnected, so a session that dropped during the command
    // leaves the dialog Disconnected.
    enterState(ssh->isConnected() ? State::Connected : State::Disconnected);
}

void KelvaronAdminDialog::onFileTransferProgress(int, int)
{
}

void KelvaronAdminDialog::rebuildRecentMenu()
{
    // clear deletes the actions the menu created, including the previous clear-history action and
    // its connection.
    historyMenu->clear();
    for (const QString &command : recentCommands)
        historyMenu->addAction(command);
    if (!recentCommands.isEmpty()) {
        historyMenu->addSeparator();
        QAction *clear = historyMenu->addAction(tr("清除历史命令"));
        // This action also reaches onRecentCommandTriggered through QMenu::triggered, which tells
        // it apart by its text.
        connect(clear, &QAction::triggered, this, [this]() {
            recentCommands.clear();
            // Rebuilding deletes this action: let its own signal finish first.
            QMetaObject::invokeMethod(this, [this]() { rebuildRecentMenu(); }, Qt::QueuedConnection);
        });
    }
    // Applies the same rule as enterState, so the button follows history changes made while
    // connected.
    historyButton->setEnabled(!recentCommands.isEmpty() && ssh->isConnected());
}

void KelvaronAdminDialog::onRecentCommandTriggered(QAction *action)
{
    // A null action or the clear-history entry leaves the command field unchanged. Any other entry
    // copies its command in for editing or running.
    if (action && !action->text().contains(tr("清除历史")))
        commandEdit->setText(action->text());
}

void KelvaronAdminDialog::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Only Return or Enter while the command field has focus is taken over. Every other key goes
    // to QDialog as usual.
    if (enter && commandEdit->hasFocus()) {
        // Return must never reach the dialog's default button handling here.
        if (executeButton->isEnabled())
            onExecuteCommandClicked();
        return;
    }
    QDialog::keyPressEvent(event);
}

void KelvaronAdminDialog::onExportConfigClicked()
{
    const QString path = FileDialogs::getSaveFileName(this, tr("导出SSH配置"),
                                                      QDir::homePath() + QStringLiteral("/ssh_config.json"),
                                                      tr("JSON文件 (*.json)"));
    if (path.isEmpty())
        return;
    AdminProfile profile;
    profile.connectionString = connectionEdit->text();
    profile.localPath = localPathEdit->text();
    profile.remotePath = remotePathEdit->text();
    profile.isFolder = folderRadio->isChecked();
    profile.recentCommands = recentCommands;
    QString why;
    // The whole JSON is written through writeFileAtomically. On failure, why carries the reason
    // shown in the log and the message box.
    if (!Common::Utils::writeFileAtomically(path, profile.toJson(), &why)) {
        klog::error("Administrator profile not written to {}: {}", klog::text(path), klog::text(why));
        MessageBoxes::critical(this, tr("导出失败"), tr("无法写入文件: %1").arg(why));
        return;
    }
    MessageBoxes::information(this, tr("导出成功"), tr("SSH配置已成功导出到: %1").arg(path));
}

void KelvaronAdminDialog::onImportConfigClicked()
{
    const QString path =
        FileDialogs::getOpenFileName(this, tr("导入SSH配置"), QDir::homePath(), tr("JSON文件 (*.json)"));
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        MessageBoxes::critical(this, tr("导入失败"), tr("无法读取文件: %1").arg(file.errorString()));
        return;
    }
    AdminProfile profile;
    // A file that is not a JSON object is refused here, before any field changes.
    if (!AdminProfile::fromJson(file.readAll(), &profile)) {
        MessageBoxes::critical(this, tr("导入失败"), tr("文件格式无效。"));
        return;
    }
    connectionEdit->setText(profile.connectionString);
    localPathEdit->setText(profile.localPath);
    remotePathEdit->setText(profile.remotePath);
    (profile.isFolder ? folderRadio : fileRadio)->setChecked(true);
    // The imported list replaces the current history as a whole.
    recentCommands = profile.recentCommands;
    rebuildRecentMenu();
    MessageBoxes::information(this, tr("导入成功"), tr("SSH配置已成功导入。"));
}
