#include "kelvaronipconfigdialog.h"

#include "applymarkerwatch.h"
#include "boardconnect.h"
#include "kelvaronsettings.h"
#include "klog.h"
#include "messageboxes.h"
#include "netplantexts.h"
#include "scriptinputcheck.h"
#include "sshhelper.h"

#include <QApplication>
#include <QEventLoop>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

const char KelvaronIPConfigDialog::IPV4_PATTERN[] =
    "^((25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\\.){3}(25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)$";

namespace {

const char kRemoteScript[] = "/tmp/apply_network.sh";
const char kMarker[] = "FLAG:Apply";
const char kDefaultCurrentIp[] = "192.168.1.120";

} // namespace

KelvaronIPConfigDialog::KelvaronIPConfigDialog(QWidget *parent)
    : QDialog(parent), ssh(new SSHHelper(this)), settings(KelvaronSettings::instance())
{
    buildLayout();
    currentIpEdit->setText(settings->ip.isEmpty() ? QString::fromLatin1(kDefaultCurrentIp) : settings->ip);
    newIpEdit->clear();
    auto *validator =
        new QRegularExpressionValidator(QRegularExpression(QString::fromLatin1(IPV4_PATTERN)), this);
    currentIpEdit->setValidator(validator);
    newIpEdit->setValidator(validator);
    connect(testButton, &QPushButton::clicked, this, &KelvaronIPConfigDialog::onTestConnectionClicked);
    connect(applyButton, &QPushButton::clicked, this, &KelvaronIPConfigDialog::onApplyNetworkConfigClicked);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
}

KelvaronIPConfigDialog::~KelvaronIPConfigDialog()
{
    if (overrideCursorSet)
        QApplication::restoreOverrideCursor();
}

void KelvaronIPConfigDialog::buildLayout()
{
    setWindowTitle(tr("交换机IP设置"));
    setWindowIcon(QIcon(QStringLiteral(":/resource/ip.png")));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setMinimumWidth(400);

    auto *mainLayout = new QVBoxLayout(this);
    mainLayout->setContentsMargins(20, 20, 20, 20);
    mainLayout->setSpacing(15);

    auto *group = new QGroupBox(tr("IP地址设置"), this);
    auto *groupLayout = new QVBoxLayout(group);
    auto *hint = new QLabel(tr("请输入交换机的当前IP和新IP地址:"), group);
    hint->setWordWrap(true);
    groupLayout->addWidget(hint);
    groupLayout->addSpacing(10);

    auto *form = new QFormLayout;
    currentIpEdit = new QLineEdit(group);
    currentIpEdit->setPlaceholderText(tr("例如: 192.168.1.120"));
    newIpEdit = new QLineEdit(group);
    newIpEdit->setPlaceholderText(tr("例如: 192.168.1.160"));
    form->addRow(tr("当前IP地址:"), currentIpEdit);
    form->addRow(tr("新IP地址:"), newIpEdit);
    groupLayout->addLayout(form);
    groupLayout->addSpacing(15);

    auto *buttons = new QHBoxLayout;
    testButton = new QPushButton(tr("测试连接"), group);
    testButton->setToolTip(tr("测试与当前IP的连接"));
    applyButton = new QPushButton(tr("应用配置"), group);
    applyButton->setToolTip(tr("将新IP应用到交换机"));
    buttons->addWidget(testButton);
    buttons->addSpacing(10);
    buttons->addWidget(applyButton);
    buttons->addStretch();
    groupLayout->addLayout(buttons);

    mainLayout->addWidget(group);
    mainLayout->addStretch();
    auto *bottom = new QHBoxLayout;
    closeButton = new QPushButton(tr("关闭"), this);
    bottom->addStretch();
    bottom->addWidget(closeButton);
    mainLayout->addLayout(bottom);
}

bool KelvaronIPConfigDialog::connectSession(const QString &address, int timeoutMs)
{
    return connectToBoard(*ssh, this, address, static_cast<int>(settings->sshPort), settings->sshUser,
                          settings->sshPassword, timeoutMs);
}

void KelvaronIPConfigDialog::reject()
{
    if (applying)
        return;
    QDialog::reject();
}

void KelvaronIPConfigDialog::setButtonsEnabled(bool enabled)
{
    applyButton->setEnabled(enabled);
    testButton->setEnabled(enabled);
    closeButton->setEnabled(enabled);
}

void KelvaronIPConfigDialog::onTestConnectionClicked()
{
    const QString address = currentIpEdit->text().trimmed();
    if (!isValidIpv4(address)) {
        MessageBoxes::warning(this, tr("无效的IP地址"), tr("请输入有效的当前IP地址。"));
        return;
    }
    setCursor(Qt::WaitCursor);
    testButton->setEnabled(false);
    const bool ok = connectSession(address, TestTimeoutMs);
    if (ok)
        ssh->disconnectFromHost();
    setCursor(Qt::ArrowCursor);
    testButton->setEnabled(true);
    klog::info("Connection test to {}: {}", klog::text(address), ok ? "succeeded" : "failed");
    if (ok)
        MessageBoxes::information(this, tr("测试成功"), tr("连接交换机 %1 成功。").arg(address));
    else
        MessageBoxes::warning(this, tr("测试失败"), tr("无法连接到 %1，请检查IP地址和网络。").arg(address));
}

void KelvaronIPConfigDialog::onApplyNetworkConfigClicked()
{
    const QString current = currentIpEdit->text().trimmed();
    const QString next = newIpEdit->text().trimmed();
    if (!isValidIpv4(current) || !isValidIpv4(next)) {
        MessageBoxes::warning(this, tr("无效的IP地址"), tr("请输入有效的当前IP和新IP地址。"));
        return;
    }
    if (current == next) {
        MessageBoxes::warning(this, tr("IP地址相同"), tr("当前IP和新IP地址相同。"));
        return;
    }
    if (!MessageBoxes::question(this, tr("确认应用配置"),
                                tr("确定要将交换机IP地址从 %1 更改为 %2 吗？\n\n注意：应用后，与交换机的当前连接将断开。")
                                    .arg(current, next)))
        return;

    QApplication::setOverrideCursor(Qt::WaitCursor);
    overrideCursorSet = true;
    applying = true;
    setButtonsEnabled(false);
    auto restoreCursor = [this]() {
        if (overrideCursorSet) {
            QApplication::restoreOverrideCursor();
            overrideCursorSet = false;
        }
    };
    if (!connectSession(current, ApplyConnectTimeoutMs)) {
        klog::error("Management IP change: cannot connect to {}", klog::text(current));
        restoreCursor();
        MessageBoxes::critical(this, tr("连接失败"), tr("无法连接到当前IP %1。").arg(current));
    } else {
        // The boxes of the apply step are shown with the arrow cursor.
        restoreCursor();
        if (applyNewAddress(next)) {
            emit sigSwitchIPChanged(current, next);
            currentIpEdit->setText(next);
        }
    }
    applying = false;
    setButtonsEnabled(true);
}

bool KelvaronIPConfigDialog::applyNewAddress(const QString &newAddress)
{
    if (!ssh->writeContentToRemoteFile(buildApplyScript(newAddress), QString::fromLatin1(kRemoteScript), false)) {
        klog::error("Management IP change: cannot upload {}", kRemoteScript);
        ssh->disconnectFromHost();
        MessageBoxes::critical(this, tr("上传失败"), tr("无法上传网络配置脚本到交换机。"));
        return false;
    }
    const bool applied = waitForMarker();
    if (applied)
        waitForScriptEnd();
    ssh->disconnectFromHost();
    if (applied) {
        settings->ip = newAddress;
        const bool saved = settings->saveSettings();
        klog::info("Management IP changed to {}", klog::text(newAddress));
        MessageBoxes::information(
            this, tr("配置成功"), tr("交换机IP配置已成功应用，建议重启交换机后进行测试。\n新IP地址: %1").arg(newAddress));
        // The board has its new address either way; say that the next start
        // will not know it.
        if (!saved) {
            klog::error("Management IP change: the new switch IP {} could not be saved", klog::text(newAddress));
            MessageBoxes::warning(this, tr("保存失败"),
                                  tr("新IP地址 %1 已应用，但无法写入设置文件，下次启动时请重新填写。").arg(newAddress));
        }
        return true;
    }
    klog::error("Management IP change: no success marker within {} ms", MarkerWaitMs);
    MessageBoxes::critical(this, tr("配置超时"),
                           tr("网络配置脚本执行超时或未返回成功标志。\n请手动检查交换机状态。"));
    return false;
}

bool KelvaronIPConfigDialog::waitForMarker()
{
    ApplyMarkerWatch watch{QString::fromLatin1(kMarker)};
    QEventLoop loop;
    // Queued: the reader thread emits, the watch lives on this thread.
    const QMetaObject::Connection output = connect(
        ssh, &SSHHelper::sigExecuteCommandOutput, this,
        [&watch, &loop](const QString &text) {
            watch.feed(text);
            if (watch.seen())
                loop.quit();
        },
        Qt::QueuedConnection);
    if (!ssh->startCommand(QStringLiteral("bash %1").arg(QString::fromLatin1(kRemoteScript)), 0))
        klog::warning("Management IP change: the apply script could not be started");
    QTimer::singleShot(MarkerWaitMs, &loop, &QEventLoop::quit);
    // Input is still processed (the buttons are disabled), so the window
    // stays responsive while the board answers.
    if (!watch.seen())
        loop.exec();
    disconnect(output);
    return watch.seen();
}

void KelvaronIPConfigDialog::waitForScriptEnd()
{
    // Closing the session ends the command on the board (its whole process
    // group), and the script still has its pause and its reboot to run.
    QEventLoop loop;
    const QMetaObject::Connection finished =
        connect(ssh, &SSHHelper::sigExecuteCommandFinished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    QTimer poll;
    connect(&poll, &QTimer::timeout, &loop, [this, &loop]() {
        if (!ssh->isConnected() || !ssh->isCommandRunning())
            loop.quit();
    });
    poll.start(100);
    QTimer::singleShot(ScriptEndWaitMs, &loop, &QEventLoop::quit);
    loop.exec();
    disconnect(finished);
    klog::info("Management IP change: apply script {}", ssh->isCommandRunning() ? "still running" : "ended");
}
