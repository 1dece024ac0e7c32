// KelvaronDUTConfig: reading the board's copy of the configuration back.

#include "kelvarondutconfig.h"

#include "kelvaronsettings.h"
#include "klog.h"
#include "messageboxes.h"
#include "scopedfileremoval.h"
#include "sshhelper.h"
#include "temppaths.h"

#include <exception>

bool KelvaronDUTConfig::syncConfigFromSwitch(SwitchConfig &config)
{
    if (config.ip.isEmpty()) {
        MessageBoxes::critical(this, tr("错误"), tr("请先输入交换机IP地址"));
        return false;
    }
    if (!ssh) {
        MessageBoxes::critical(this, tr("致命错误"), tr("SSH组件未初始化。"));
        return false;
    }

    klog::info("Starting to sync network config for switch IP: {}", klog::text(config.ip));
    try {
        return runSyncSteps(config);
    } catch (const std::exception &e) {
        klog::error("FATAL: An std::exception was caught during sync process: {}", e.what());
        MessageBoxes::critical(this, tr("错误"), tr("同步网络配置时发生异常: %1").arg(QString::fromLocal8Bit(e.what())));
    } catch (...) {
        klog::error("FATAL: An unknown exception was caught during sync process.");
        MessageBoxes::critical(this, tr("致命错误"), tr("同步网络配置时发生未知异常。"));
    }
    ssh->disconnectFromHost();
    return false;
}

bool KelvaronDUTConfig::runSyncSteps(SwitchConfig &config)
{
    if (!connectSwitch(config)) {
        // A user who declined the board's new key has had the box about it.
        if (!hostKeyDeclined)
            MessageBoxes::critical(this, tr("错误"),
                                   tr("无法连接到交换机 %1，请验证连接信息和网络状态。").arg(config.ip));
        return false;
    }
    // The address that reached the board stays the tab's: the board's copy
    // may still name the address it had before a management-IP change.
    const QString reachedAt = config.ip;

    const QString tempJson = Platform::tempFilePath(QStringLiteral("kelvaron_config_sync_tmp.json"));
    // Also clears a leftover of an earlier run, so a failed download can
    // never be mistaken for the board's copy.
    ScopedFileRemoval tempJsonRemoval(tempJson);
    tempJsonRemoval.removeNow();
    if (!ssh->downloadFile(remoteConfigPath, tempJson)) {
        MessageBoxes::critical(this, tr("错误"), tr("无法从交换机同步网络配置文件。"));
        ssh->disconnectFromHost();
        return false;
    }

    const bool loaded = settings->loadSwitchConfigFile(tempJson, config);
    tempJsonRemoval.removeNow();
    if (!loaded) {
        MessageBoxes::critical(this, tr("错误"), tr("导入网络配置失败。"));
        ssh->disconnectFromHost();
        return false;
    }

    if (config.ip != reachedAt) {
        klog::info("The board's copy names switch IP {}; keeping {}, the address it answered on",
                   klog::text(config.ip), klog::text(reachedAt));
        config.ip = reachedAt;
    }

    ssh->disconnectFromHost();
    MessageBoxes::information(this, tr("信息"), tr("同步网络配置信息完成。"));
    return true;
}
