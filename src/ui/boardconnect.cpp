/*
 * Tries SSHHelper's connection first. On a host-key failure it reads the recorded mismatch for
 * host and port, asks the user through MessageBoxes, and if the user trusts the key it writes it
 * to the known-hosts file and loops to connect again. Any other failure returns false at once. The
 * title and text of the question are built by their own functions, so every caller and test sees
 * one wording.
 */
#include "boardconnect.h"

#include "klog.h"
#include "messageboxes.h"
#include "sshclient.h"
#include "sshhelper.h"

#include <QCoreApplication>
#include <QDir>

namespace {

// A board that keeps changing its key while the user keeps accepting is
// not worth a fourth round.
constexpr int MaxKeyPrompts = 3;

QString tr(const char *text)
{
    return QCoreApplication::translate("BoardConnect", text);
}

} // namespace

QString hostKeyChangedTitle()
{
    return tr("交换机身份已改变");
}

QString hostKeyChangedText(const KnownHosts::Mismatch &m)
{
    return tr("交换机 %1 出示的主机密钥与记录的不同：交换机的身份已改变。\n"
              "这通常是因为交换机被更换或重新刷写了系统；也可能是另一台设备冒充了它。\n\n"
              "记录的密钥：%2\n现在的密钥：%3 %4\n已知主机文件：%5\n\n"
              "尚未向它发送密码。是否信任新的密钥并继续连接？")
        .arg(QStringLiteral("%1:%2").arg(QString::fromStdString(m.host)).arg(m.port),
             QString::fromStdString(m.recorded), QString::fromStdString(m.offeredType),
             QString::fromStdString(m.offered),
             QDir::toNativeSeparators(QDir(QString::fromLocal8Bit(m.path.c_str())).absolutePath()));
}

bool connectToBoard(SSHHelper &helper, QWidget *parent, const QString &host, int port, const QString &user,
                    const QString &password, int timeoutMs, bool *hostKeyDeclined)
{
    if (hostKeyDeclined)
        *hostKeyDeclined = false;
    // prompts counts the questions already accepted. Questions are asked at prompts 0, 1 and 2;
    // the host-key failure that follows the third accepted key returns false without asking.
    for (int prompts = 0;; ++prompts) {
        if (helper.connectToHost(host, port, user, password, QString(), timeoutMs))
            return true;
        if (helper.lastConnectResult() != SSHCLIENT_ERR_HOSTKEY || prompts >= MaxKeyPrompts)
            return false;
        KnownHosts::Mismatch mismatch;
        // Without a recorded mismatch for this host and port there is nothing to show, so the
        // failure is returned like any other.
        if (!KnownHosts::lastMismatch(host.toStdString(), port, &mismatch))
            return false;
        if (!MessageBoxes::question(parent, hostKeyChangedTitle(), hostKeyChangedText(mismatch))) {
            klog::warning("The user did not trust the new host key of {}:{} ({})", klog::text(host), port,
                          mismatch.offered);
            if (hostKeyDeclined)
                *hostKeyDeclined = true;
            return false;
        }
        // The caller only receives false, so a known-hosts file that cannot be updated is reported
        // here, with its path, before giving up.
        if (!KnownHosts::trustOfferedKey(mismatch)) {
            MessageBoxes::critical(parent, tr("错误"),
                                   tr("无法更新已知主机文件 %1。")
                                       .arg(QDir::toNativeSeparators(QString::fromLocal8Bit(mismatch.path.c_str()))));
            return false;
        }
    }
}
