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
    // Opening the dialog again clears it: a warning of the configure run
    // just before must stay in view to the end.
    if (hostArpFailed)
        emit sigShowProcess(hostArpWarning(), -1);
    try {
        return runAutostartSteps(config);
    } catch (const std::exception &e) {
        reportFailure(tr("设置自启动时发生异常: %1").arg(QString::fromLocal8Bit(e.what())));
    }
    return false;
}

bool KelvaronDUTConfig::stopAutostartCancelled(const QStringList &done)
{
    ssh->disconnectFromHost();
    reportCancelled(tr("已取消：开机自启动未设置完成"), QStringList{tr("网络配置")} + done,
                    QStringList{tr("其余的开机自启动设置")});
    return false;
}

bool KelvaronDUTConfig::runAutostartSteps(const SwitchConfig &config)
{
    const QString &ip = config.ip;
    QStringList done;
    emit sigShowProcess(tr("[自启动] 正在连接到交换机 %1...").arg(ip), 0);
    if (!connectSwitch(config)) {
        if (hostKeyDeclined)
            reportHostKeyDeclined(ip);
        else
            reportFailure(tr("无法连接到交换机 %1。").arg(ip));
        return false;
    }
    if (cancelRequested)
        return stopAutostartCancelled(done);

    emit sigShowProcess(tr("[自启动] 成功连接到交换机 %1").arg(ip), 10);
    emit sigShowProcess(tr("[自启动] 正在生成启动脚本..."), 20);
    const QString rcLocal = buildRcLocal(remoteScriptPath);
    if (cancelRequested)
        return stopAutostartCancelled(done);

    emit sigShowProcess(tr("[自启动] 创建启动脚本完成"), 30);
    emit sigShowProcess(tr("[自启动] 正在上传启动脚本..."), 40);
    if (!ssh->writeContentToRemoteFile(rcLocal, QLatin1String(RcLocalPath), false)) {
        reportFailure(tr("无法在交换机上创建启动脚本。"));
        return false;
    }
    done << tr("写入 /etc/rc.local");
    if (cancelRequested)
        return stopAutostartCancelled(done);

    emit sigShowProcess(tr("[自启动] 上传启动脚本成功"), 50);
    emit sigShowProcess(tr("[自启动] 设置脚本执行权限..."), 55);
    if (!runRemoteStep(QStringLiteral("chmod +x /etc/rc.local"), tr("[自启动] 设置执行权限完成"), 60, true)) {
        // A failed chmod has reported itself; a skipped one was cancelled.
        if (cancelRequested)
            return stopAutostartCancelled(done);
        return stopCancelled();
    }
    done << tr("设置 /etc/rc.local 的执行权限");
    if (cancelRequested)
        return stopAutostartCancelled(done);

    // From here on every step is best effort: rc.local is in place, and a
    // board without systemd or without /etc/rc.d still runs it by other means.
    emit sigShowProcess(tr("[自启动] 配置系统启动服务..."), 65);
    const bool systemd = runRemoteStep(QStringLiteral("command -v systemctl > /dev/null 2>&1"),
                                       tr("[自启动] 检测到 systemd 系统"), 70, false);
    if (cancelRequested)
        return stopAutostartCancelled(done);
    if (systemd) {
        if (ssh->writeContentToRemoteFile(buildRcLocalUnit(), QLatin1String(UnitPath), false)) {
            done << tr("写入 systemd 服务单元");
            if (cancelRequested)
                return stopAutostartCancelled(done);
            if (runRemoteStep(QStringLiteral("systemctl daemon-reload && systemctl enable rc-local.service"),
                              tr("[自启动] 服务已成功启用"), 80, false))
                done << tr("启用 systemd 服务");
        } else {
            emit sigShowProcess(tr("[自启动] 无法创建服务单元，将继续尝试"), 75);
        }
    }
    if (cancelRequested)
        return stopAutostartCancelled(done);

    emit sigShowProcess(tr("[自启动] 配置备用启动方式..."), 86);
    if (runRemoteStep(QStringLiteral("mkdir -p /etc/rc.d 2>/dev/null && ln -sf /etc/rc.local /etc/rc.d/rc.local && "
                                     "chmod +x /etc/rc.d/rc.local"),
                      tr("[自启动] 启动链接配置完成"), 97, false))
        done << tr("添加 /etc/rc.d 启动链接");
    if (cancelRequested)
        return stopAutostartCancelled(done);

    runRemoteStep(QStringLiteral("test -x /etc/rc.local"), tr("[自启动] 验证成功：启动脚本存在且可执行"), 99, false);
    if (cancelRequested)
        return stopAutostartCancelled(done);
    emit sigShowProcess(tr("[自启动] 网络配置脚本已设置为开机自启动"), 100);
    ssh->disconnectFromHost();
    if (cancelRequested)
        return stopAutostartCancelled(done);

    MessageBoxes::information(
        this, tr("设置完成"),
        withHostArpNote(tr("交换机网络配置脚本已设置为开机自启动。\n系统重启后将自动加载网络配置。")));
    return true;
}
