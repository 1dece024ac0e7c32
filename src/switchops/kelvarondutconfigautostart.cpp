// KelvaronDUTConfig: making the board rerun its setup script at every boot.

#include "kelvarondutconfig.h"

#include "autostarttexts.h"
#include "commonprogressdialog.h"
#include "messageboxes.h"
#include "sshhelper.h"

#include <exception>

namespace {

const char *const RcLocalPath = "/etc/rc.local";
const char *const UnitPath = "/etc/systemd/system/rc-local.service";

} // namespace

bool KelvaronDUTConfig::installAutostart(const SwitchConfig &config)
{
    if (config.ip.trimmed().isEmpty())
        return false;
    cancelRequested = false;
    progressDialog->showDialog();
    try {
        return runAutostartSteps(config);
    } catch (const std::exception &e) {
        reportFailure(tr("设置自启动时发生异常: %1").arg(QString::fromLocal8Bit(e.what())));
    }
    return false;
}

bool KelvaronDUTConfig::runAutostartSteps(const SwitchConfig &config)
{
    const QString &ip = config.ip;
    emit sigShowProcess(tr("[自启动] 正在连接到交换机 %1...").arg(ip), 0);
    if (!connectSwitch(config)) {
        reportFailure(tr("无法连接到交换机 %1。").arg(ip));
        return false;
    }
    if (cancelRequested)
        return stopCancelled();

    emit sigShowProcess(tr("[自启动] 成功连接到交换机 %1").arg(ip), 10);
    emit sigShowProcess(tr("[自启动] 正在生成启动脚本..."), 20);
    const QString rcLocal = buildRcLocal(remoteScriptPath);
    if (cancelRequested)
        return stopCancelled();

    emit sigShowProcess(tr("[自启动] 创建启动脚本完成"), 30);
    emit sigShowProcess(tr("[自启动] 正在上传启动脚本..."), 40);
    if (!ssh->writeContentToRemoteFile(rcLocal, QLatin1String(RcLocalPath), false)) {
        reportFailure(tr("无法在交换机上创建启动脚本。"));
        return false;
    }
    if (cancelRequested)
        return stopCancelled();

    emit sigShowProcess(tr("[自启动] 上传启动脚本成功"), 50);
    emit sigShowProcess(tr("[自启动] 设置脚本执行权限..."), 55);
    if (!runRemoteStep(QStringLiteral("chmod +x /etc/rc.local"), tr("[自启动] 设置执行权限完成"), 60, true))
        return stopCancelled();
    if (cancelRequested)
        return stopCancelled();

    // From here on every step is best effort: rc.local is in place, and a
    // board without systemd or without /etc/rc.d still runs it by other means.
    emit sigShowProcess(tr("[自启动] 配置系统启动服务..."), 65);
    const bool systemd = runRemoteStep(QStringLiteral("command -v systemctl > /dev/null 2>&1"),
                                       tr("[自启动] 检测到 systemd 系统"), 70, false);
    if (cancelRequested)
        return stopCancelled();
    if (systemd) {
        if (ssh->writeContentToRemoteFile(buildRcLocalUnit(), QLatin1String(UnitPath), false)) {
            if (cancelRequested)
                return stopCancelled();
            runRemoteStep(QStringLiteral("systemctl daemon-reload && systemctl enable rc-local.service"),
                          tr("[自启动] 服务已成功启用"), 80, false);
        } else {
            emit sigShowProcess(tr("[自启动] 无法创建服务单元，将继续尝试"), 75);
        }
    }
    if (cancelRequested)
        return stopCancelled();

    emit sigShowProcess(tr("[自启动] 配置备用启动方式..."), 86);
    runRemoteStep(QStringLiteral("mkdir -p /etc/rc.d 2>/dev/null && ln -sf /etc/rc.local /etc/rc.d/rc.local && "
                                 "chmod +x /etc/rc.d/rc.local"),
                  tr("[自启动] 启动链接配置完成"), 97, false);
    if (cancelRequested)
        return stopCancelled();

    runRemoteStep(QStringLiteral("test -x /etc/rc.local"), tr("[自启动] 验证成功：启动脚本存在且可执行"), 99, false);
    emit sigShowProcess(tr("[自启动] 网络配置脚本已设置为开机自启动"), 100);
    ssh->disconnectFromHost();

    MessageBoxes::information(this, tr("设置完成"),
                              tr("交换机网络配置脚本已设置为开机自启动。\n系统重启后将自动加载网络配置。"));
    return true;
}
