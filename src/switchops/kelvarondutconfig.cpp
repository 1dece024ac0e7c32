/*
 * Carries one network configuration of a switch board through its steps: it checks the bench
 * values, connects over SSH, generates and uploads a JSON config and a setup script, runs the
 * script with its output streaming into a progress dialog, and then pins the host's ARP entries.
 * The dialog's cancel and close set cancelRequested, which the steps test between them.
 * stopCancelled ends quietly before the board has been changed; after that, stopCancelledDuring
 * lists what was done and what was not. Failures go through reportFailure, which writes a red
 * line, shows a box and disconnects.
 */
#include "kelvarondutconfig.h"

#include "boardconnect.h"
#include "commonprogressdialog.h"
#include "hostarp.h"
#include "kelvaronsettings.h"
#include "klog.h"
#include "messageboxes.h"
#include "networkscriptgenerator.h"
#include "scopedfileremoval.h"
#include "remotescriptrun.h"
#include "scriptinputcheck.h"
#include "sshclient.h"
#include "sshhelper.h"
#include "temppaths.h"

#include <exception>

namespace {

const char *const RemoteDir = "/usr/local/bin/zentak";
constexpr int ConnectTimeoutMs = 5000;
constexpr int ChmodTimeoutMs = 30000;
// The setup script rebuilds six namespaces and their NAT rules; three
// minutes is far beyond what a healthy board needs.
constexpr int ScriptTimeoutMs = 180000;

} // namespace

// The remote config and script paths are both built under RemoteDir, so the chmod and bash
// commands address the same file that writeContentToRemoteFile wrote.
KelvaronDUTConfig::KelvaronDUTConfig(QWidget *parent)
    : QWidget(parent),
      settings(KelvaronSettings::instance()),
      ssh(new SSHHelper(this)),
      progressDialog(new CommonProgressDialog(tr("交换机网络配置进度"), this)),
      remoteConfigPath(QStringLiteral("%1/%2").arg(QLatin1String(RemoteDir), QStringLiteral("network_setup.json"))),
      remoteScriptPath(QStringLiteral("%1/%2").arg(QLatin1String(RemoteDir), QStringLiteral("network_setup.sh")))
{
    connect(this, &KelvaronDUTConfig::sigShowProcess, progressDialog, &CommonProgressDialog::onShowProcess);
    connect(progressDialog, &CommonProgressDialog::sigProgressDialogCanceled, this,
            &KelvaronDUTConfig::onProgressDialogCanceled);
    connect(progressDialog, &CommonProgressDialog::sigProccessDialogClosed, this,
            &KelvaronDUTConfig::onProgressDialogClosed);
}

KelvaronDUTConfig::~KelvaronDUTConfig()
{
    // Setting the flag lets a step that tests cancelRequested stop at its next check.
    cancelRequested = true;
    if (progressDialog)
        progressDialog->closeDialog(0);
}

bool KelvaronDUTConfig::configureNetwork(const SwitchConfig &config)
{
    // An empty IP ends the run before the dialog opens, with only a log line.
    if (config.ip.trimmed().isEmpty()) {
        klog::warning("Configure network aborted: IP address is empty.");
        return false;
    }
    if (!ssh || !progressDialog) {
        MessageBoxes::critical(this, tr("致命错误"), tr("核心组件未初始化，无法开始配置。"));
        return false;
    }

    klog::info("Starting network configuration for switch IP: {}", klog::text(config.ip));
    // Both flags are per run; a cancel or a failed ARP step from an earlier run must not affect
    // this one.
    cancelRequested = false;
    hostArpFailed = false;
    progressDialog->showDialog();
    // The dialog lets the tab's own events run between steps; a copy keeps
    // an edit made meanwhile from mixing two benches in one run.
    const SwitchConfig bench = config;
    // Any exception escaping a step still reaches the dialog and a box through reportFailure,
    // which also closes the session.
    try {
        return runConfigureSteps(bench);
    } catch (const std::exception &e) {
        reportFailure(tr("配置过程中发生严重异常: %1").arg(QString::fromLocal8Bit(e.what())));
    } catch (...) {
        reportFailure(tr("配置过程中发生未知致命异常。"));
    }
    return false;
}

bool KelvaronDUTConfig::runConfigureSteps(const SwitchConfig &config)
{
    const QString &ip = config.ip;
    emit sigShowProcess(tr("[信息] 开始配置交换机 %1 的网络...").arg(ip), 0);

    // Addresses and names go into the setup script as they stand and run as
    // root on the board: a bench with anything else in them never leaves the PC.
    const QStringList unsafe = unsafeScriptValues(config);
    if (!unsafe.isEmpty()) {
        klog::error("Configure network refused: {} unsafe value(s) in the test bench", unsafe.size());
        reportFailure(tr("配置中含有不能写入脚本的值，已拒绝配置：\n%1").arg(unsafe.join(QLatin1Char('\n'))));
        return false;
    }
    for (const QString &left : macsLeftOut(config))
        emit sigShowProcess(tr("[警告] MAC 地址格式不正确，未写入脚本：%1").arg(left), -1);

    emit sigShowProcess(tr("[信息] 正在连接到交换机 %1...").arg(ip), 5);
    // connectToBoard sets hostKeyDeclined through the pointer, which separates an untrusted new
    // key, already answered in a box, from an ordinary connection failure.
    if (!connectSwitch(config)) {
        if (hostKeyDeclined)
            reportHostKeyDeclined(ip);
        else
            reportFailure(tr("无法连接到交换机 %1，请验证连接和网络配置。").arg(ip));
        return false;
    }
    // Nothing has been written to the board yet, so a cancel here disconnects without any summary.
    if (cancelRequested)
        return stopCancelled();

    emit sigShowProcess(tr("[信息] 成功连接到交换机 %1").arg(ip), 10);
    emit sigShowProcess(tr("[信息] 正在生成网络配置脚本..."), 15);
    NetworkScriptGenerator generator;
    const QString script = generator.generateNetworkScript(config, settings->isConfigIRQBinding);
    if (cancelRequested)
        return stopCancelled();

    emit sigShowProcess(tr("[信息] 网络配置脚本生成完毕"), 20);
    emit sigShowProcess(tr("[信息] 正在生成网络配置文件..."), 25);
    const QString tempJson = Platform::tempFilePath(QStringLiteral("kelvaron_config_tmp.json"));
    // The temporary JSON is deleted on every return path; removeNow only deletes it earlier, right
    // after the upload.
    ScopedFileRemoval tempJsonRemoval(tempJson);
    if (!settings->saveSwitchConfigFile(tempJson, config)) {
        reportFailure(tr("生成临时网络配置文件失败。"));
        return false;
    }

    emit sigShowProcess(tr("[信息] 正在上传网络配置文件..."), 35);
    if (!ssh->uploadFile(tempJson, remoteConfigPath, false)) {
        tempJsonRemoval.removeNow();
        reportFailure(tr("上传网络配置文件到交换机失败。"));
        return false;
    }
    emit sigShowProcess(tr("[信息] 网络配置文件上传成功"), 45);
    tempJsonRemoval.removeNow();

    emit sigShowProcess(tr("[信息] 正在上传网络配置脚本..."), 50);
    if (!ssh->writeContentToRemoteFile(script, remoteScriptPath, false)) {
        reportFailure(tr("无法上传脚本到交换机 %1。").arg(ip));
        return false;
    }
    if (cancelRequested)
        return stopCancelled();

    emit sigShowProcess(tr("[信息] 脚本上传成功"), 60);
    emit sigShowProcess(tr("[信息] 正在执行脚本..."), 65);
    if (!executeSetupScript()) {
        // scriptAborted is set only when RemoteScriptRun reported Cancelled, meaning the script
        // was stopped part way on the board.
        if (scriptAborted)
            return stopCancelledDuring(tr("已取消：交换机上的脚本已被中止，配置可能不完整"), ScriptAborted);
        // A step that failed has reported itself already; one that was
        // skipped because the user cancelled is no failure to report.
        if (cancelRequested)
            return stopCancelled();
        reportFailure(tr("在交换机 %1 上执行网络配置脚本失败。").arg(ip));
        return false;
    }
    // The board runs its new network from here on: a cancel is no longer
    // silent, it says what was done and what was left out.
    if (cancelRequested)
        return stopCancelledDuring(tr("已取消：网络配置脚本已执行完成"), ScriptDone);

    emit sigShowProcess(tr("[信息] 脚本执行完成"), 90);
    emit sigShowProcess(tr("[信息] 正在配置主机PC的ARP表..."), 92);
    const QMap<QString, QString> vethMacs = generator.vethMacTable();
    // A failed ARP step does not fail the run; it only changes the progress line and adds a note
    // to the final box.
    hostArpFailed = !configureHostArp(vethMacs, config);
    if (!hostArpFailed)
        emit sigShowProcess(tr("[信息] 主机PC配置成功"), 98);
    else
        emit sigShowProcess(hostArpWarning(), 95);
    // The ARP step may wait half a minute for an administrator prompt; a
    // cancel pressed meanwhile must keep autostart from being installed.
    if (cancelRequested)
        return stopCancelledDuring(tr("已取消：网络配置脚本已执行完成"), HostArpDone);

    // The session is closed before the final report, so the message box does not keep the board's
    // connection open.
    ssh->disconnectFromHost();
    emit sigShowProcess(tr("[信息] 网络配置完成"), 100);
    // Only autostart is left to skip; without it the run is simply complete.
    if (cancelRequested && settings->isConfigAutoStart)
        return stopCancelledDuring(tr("已取消：网络配置已完成"), HostArpDone);
    // With autostart enabled, no box is shown here; the run only returns true.
    if (!settings->isConfigAutoStart)
        MessageBoxes::information(this, tr("提示"), withHostArpNote(tr("网络配置完成")));
    return true;
}

bool KelvaronDUTConfig::connectSwitch(const SwitchConfig &config)
{
    return connectToBoard(*ssh, this, config.ip, static_cast<int>(settings->sshPort), settings->sshUser,
                          settings->sshPassword, ConnectTimeoutMs, &hostKeyDeclined);
}

void KelvaronDUTConfig::reportHostKeyDeclined(const QString &ip)
{
    // The user has just answered the box about it: a red line is enough.
    emit sigShowProcess(tr("[错误] %1").arg(tr("交换机 %1 的新主机密钥未被信任，未连接。").arg(ip)), -1, true);
    ssh->disconnectFromHost();
}

bool KelvaronDUTConfig::executeSetupScript()
{
    scriptAborted = false;
    // chmod runs as a critical step with its own 30 s limit, so a failure reports itself before
    // the script is ever started.
    if (!runRemoteStep(QStringLiteral("chmod +x %1").arg(remoteScriptPath), tr("[信息] 设置执行权限完成"), 70, true,
                       ChmodTimeoutMs))
        return false;
    if (cancelRequested)
        return false;
    emit sigShowProcess(tr("[信息] 正在执行脚本..."), 75);

    // The script takes seconds to minutes: it runs as the session's
    // asynchronous command while the event loop turns, so the window
    // repaints, its output streams into the dialog and 取消 stops it.
    const QString command = setupScriptCommand();
    // The predicate is how the run learns of a cancel; the dialog's slot sets cancelRequested
    // while run() keeps the event loop turning.
    RemoteScriptRun run(*ssh, [this]() { return cancelRequested.load(); });
    // The dialog is checked again for each line before output is appended to it.
    connect(&run, &RemoteScriptRun::outputLine, progressDialog, [this](const QString &line, bool isError) {
        if (progressDialog)
            progressDialog->appendOutput(line, isError);
    });
    int result = 0;
    // The time-out and start failure are mapped to SSH client codes so that one non-zero check
    // handles them; e.g. a script exiting with 2 is reported with "返回码: 2".
    switch (run.run(command, ScriptTimeoutMs)) {
    case RemoteScriptRun::Outcome::Finished:
        result = run.exitCode();
        break;
    case RemoteScriptRun::Outcome::Cancelled:
        klog::warning("The network setup script was stopped on the board at the user's request");
        scriptAborted = true;
        // A cancel reports no failure here; runConfigureSteps sees scriptAborted and lists what
        // was left undone.
        return false;
    case RemoteScriptRun::Outcome::TimedOut:
        result = SSHCLIENT_ERR_TIMEOUT;
        break;
    case RemoteScriptRun::Outcome::NotStarted:
        result = SSHCLIENT_ERR_CHANNEL;
        break;
    }
    if (result != 0) {
        klog::error("SSH command failed. Command: '{}', Result code: {}, Output: '{}'", klog::text(command), result,
                    klog::text(run.outputTail()));
        reportFailure(tr("执行关键操作 '%1' 失败。返回码: %2").arg(command, QString::number(result)));
        return false;
    }
    emit sigShowProcess(tr("[信息] 脚本执行完成"), 90);
    return true;
}

QString KelvaronDUTConfig::setupScriptCommand() const
{
    return QStringLiteral("bash %1").arg(remoteScriptPath);
}

// Runs a blocking command; on success it shows the message only when one is given and value is not
// negative, and on failure it logs the output and shows a box only for critical steps.
bool KelvaronDUTConfig::runRemoteStep(const QString &command, const QString &message, int value, bool isCritical,
                                      int timeoutMs)
{
    if (cancelRequested)
        return false;
    QString output;
    const int result = ssh->executeCommand(command, output, timeoutMs);
    if (result == 0) {
        if (!message.isEmpty() && value >= 0)
            emit sigShowProcess(message, value);
        return true;
    }
    klog::error("SSH command failed. Command: '{}', Result code: {}, Output: '{}'", klog::text(command), result,
                klog::text(output));
    if (isCritical)
        reportFailure(tr("执行关键操作 '%1' 失败。返回码: %2").arg(command, QString::number(result)));
    return false;
}

void KelvaronDUTConfig::reportFailure(const QString &message)
{
    emit sigShowProcess(tr("[错误] %1").arg(message), -1, true);
    MessageBoxes::critical(this, tr("配置失败"), message);
    // ssh is checked here because the exception path in configureNetwork may call this.
    if (ssh)
        ssh->disconnectFromHost();
}

bool KelvaronDUTConfig::stopCancelled()
{
    ssh->disconnectFromHost();
    return false;
}

bool KelvaronDUTConfig::stopCancelledDuring(const QString &headline, ConfigureStage reached)
{
    ssh->disconnectFromHost();
    // Every stage passed in comes after both uploads, so the upload is always listed as done.
    QStringList done{tr("上传网络配置文件和脚本")};
    QStringList notDone;
    switch (reached) {
    case ScriptAborted:
        notDone << tr("网络配置脚本（已中止，交换机上的网络可能只配置了一部分）") << tr("配置主机PC的ARP表");
        break;
    case ScriptDone:
        done << tr("执行网络配置脚本");
        notDone << tr("配置主机PC的ARP表");
        break;
    case HostArpDone:
        done << tr("执行网络配置脚本")
             << (hostArpFailed ? tr("配置主机PC的ARP表（验证失败）") : tr("配置主机PC的ARP表"));
        break;
    }
    // E.g. ScriptDone with autostart enabled gives done: upload and script; not done: the ARP
    // table and autostart.
    if (settings->isConfigAutoStart)
        notDone << tr("设置开机自启动");
    reportCancelled(headline, done, notDone);
    return false;
}

void KelvaronDUTConfig::reportCancelled(const QString &headline, const QStringList &done, const QStringList &notDone)
{
    klog::warning("Workflow cancelled by the user after: {}", klog::text(done.join(QStringLiteral(", "))));
    emit sigShowProcess(tr("[警告] %1").arg(headline), -1);
    QString text = headline + QStringLiteral("\n\n") + tr("已完成：") + QStringLiteral("\n• ") +
        done.join(QStringLiteral("\n• "));
    // The not-done section is left out when empty, e.g. HostArpDone with autostart off.
    if (!notDone.isEmpty())
        text += QStringLiteral("\n\n") + tr("未执行：") + QStringLiteral("\n• ") + notDone.join(QStringLiteral("\n• "));
    MessageBoxes::warning(this, tr("已取消"), text);
}

QString KelvaronDUTConfig::hostArpWarning() const
{
    return tr("[警告] ARP验证失败，但配置可能已成功");
}

QString KelvaronDUTConfig::withHostArpNote(const QString &text) const
{
    // The note is appended only when the ARP verification of this run failed.
    if (!hostArpFailed)
        return text;
    return text + QStringLiteral("\n\n") + tr("注意：主机PC的ARP验证失败，但配置可能已成功；请检查主机的ARP表。");
}

void KelvaronDUTConfig::onProgressDialogCanceled()
{
    // The work itself stops at the next check of the flag, not at once.
    cancelRequested = true;
    emit sigShowProcess(tr("[信息] 用户取消了配置操作"), -1);
}

void KelvaronDUTConfig::onProgressDialogClosed()
{
    // Closing the dialog also cancels, but it adds no progress line.
    cancelRequested = true;
}
