// The main window's board management: the management-IP dialog, device
// discovery with the list of boards heard, and the administrator console.

#include "kelvaronwindow.h"

#include "discoveredboardlist.h"
#include "kelvaronadmindialog.h"
#include "kelvarondiscoveredboardsdialog.h"
#include "kelvaronipconfigdialog.h"
#include "kelvaronwidget.h"
#include "klog.h"
#include "messageboxes.h"
#include "scriptinputcheck.h"
#include "udpbroadcastreceiver.h"

#include <QAction>
#include <QDateTime>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>

namespace {

// Status-bar timeouts in milliseconds: 3 s for confirmations, 5 s for discoveries and refusals.
constexpr int kShortMessageMs = 3000;
constexpr int kLongMessageMs = 5000;

} // namespace

void KelvaronWindow::onIPConfigSettings()
{
    // Moving the board's address reboots it: never in the middle of a
    // configure or sync that is talking to it.
    if (refuseWhileBusy("Management IP dialog"))
        return;
    // The dialog lives on the stack and exec() blocks until it closes, so the connection made
    // below ends with it.
    KelvaronIPConfigDialog dialog(this);
    connect(&dialog, &KelvaronIPConfigDialog::sigSwitchIPChanged, this,
            [this](const QString &rawIP, const QString &newIP) {
                statusBar->showMessage(tr("交换机IP变更：%1 -> %2").arg(rawIP, newIP), kShortMessageMs);
                // Every tab that is a KelvaronWidget follows the change; tabs of any other type
                // are skipped.
                for (int i = 0; i < tabWidget->count(); ++i)
                    if (auto *bench = qobject_cast<KelvaronWidget *>(tabWidget->widget(i)))
                        bench->onSwitchIPChanged(rawIP, newIP);
            });
    dialog.exec();
}

void KelvaronWindow::openAdminConsole()
{
    KelvaronAdminDialog dialog(this);
    dialog.exec();
}

void KelvaronWindow::startIPBroadcastReceiver()
{
    // Owned by the window as its QObject parent; stopIPBroadcastReceiver releases it and clears
    // the pointer, so a later start builds a fresh one.
    receiver = new UDPBroadcastReceiver(this);
    connect(receiver, &UDPBroadcastReceiver::boardIPReceived, this, &KelvaronWindow::onBoardIPReceived);
    connect(receiver, &UDPBroadcastReceiver::receiverError, this, &KelvaronWindow::onReceiverError);
    receiver->startReceiver(UDPBroadcastReceiver::DiscoveryPort);
    klog::info("Started UDP broadcast receiver for device discovery on port {}", UDPBroadcastReceiver::DiscoveryPort);
    // The boards dialog exists only once onShowDiscoveredBoards has opened it; its running
    // indicator is kept in step here.
    if (boardsDialog)
        boardsDialog->setDiscoveryRunning(true);
}

void KelvaronWindow::stopIPBroadcastReceiver()
{
    // Nothing to stop when discovery was never started or is already stopped.
    if (!receiver || !receiver->isRunning())
        return;
    receiver->stopReceiver();
    // deleteLater defers the destruction to the event loop.
    receiver->deleteLater();
    receiver = nullptr;
    klog::info("Stopped UDP broadcast receiver for device discovery");
    if (boardsDialog)
        boardsDialog->setDiscoveryRunning(false);
}

void KelvaronWindow::onBoardIPReceived(const QString &ipAddress, const QString &sourceAddress)
{
    // An empty announcement is neither shown nor recorded.
    if (ipAddress.isEmpty())
        return;
    // Posted through a zero-delay timer, so the message is shown from the event loop after this
    // slot returns.
    QTimer::singleShot(0, this, [this, ipAddress]() {
        statusBar->showMessage(tr("发现交换机IP: %1").arg(ipAddress), kLongMessageMs);
    });
    // Stamped with the local arrival time; the boards dialog reads this same list, which it is
    // given when it is created.
    discoveredBoards->record(ipAddress, sourceAddress, QDateTime::currentDateTime());
    klog::info("Discovered switch IP: {} from source: {}", klog::text(ipAddress), klog::text(sourceAddress));
}

void KelvaronWindow::onShowDiscoveredBoards()
{
    // Built once and reused while it is open; with WA_DeleteOnClose it is destroyed when it is
    // closed.
    if (!boardsDialog) {
        boardsDialog = new KelvaronDiscoveredBoardsDialog(discoveredBoards, this);
        boardsDialog->setAttribute(Qt::WA_DeleteOnClose);
        connect(boardsDialog, &KelvaronDiscoveredBoardsDialog::useAddressRequested, this,
                &KelvaronWindow::useDiscoveredAddress);
    }
    // Set on every show, because discovery may have started or stopped while the dialog was
    // hidden.
    boardsDialog->setDiscoveryRunning(receiver && receiver->isRunning());
    boardsDialog->show();
    // Brings a dialog that is already open to the front instead of leaving it behind the main
    // window.
    boardsDialog->raise();
    boardsDialog->activateWindow();
}

bool KelvaronWindow::useDiscoveredAddress(const QString &address)
{
    // The address goes to the current tab only; when that tab is not a test bench, nothing changes
    // and the result is false.
    auto *bench = qobject_cast<KelvaronWidget *>(tabWidget->currentWidget());
    if (!bench)
        return false;
    // An announcement is anybody's datagram: only a plain address may become
    // a switch IP that later reaches the SSH library and the scripts.
    if (!isValidIpv4(address)) {
        klog::warning("Discovered address {} refused as switch IP: not an IPv4 address", klog::text(address));
        MessageBoxes::warning(this, tr("无效的IP地址"), tr("发现的地址 %1 不是有效的IPv4地址。").arg(address));
        return false;
    }
    // Checked after the address, so a bad address is reported even while the bench is busy.
    if (bench->isWorkflowRunning()) {
        statusBar->showMessage(tr("有测试台正在执行配置操作，请等待完成"), kLongMessageMs);
        return false;
    }
    const QString oldIp = bench->switchConfig().ip;
    // Through the tab's switch-IP change, so whatever follows the tab's
    // address (its consoles) follows this one too.
    bench->onSwitchIPChanged(oldIp, address);
    const int index = tabWidget->currentIndex();
    statusBar->showMessage(tr("%1的交换机IP已设为 %2").arg(tabWidget->tabText(index), address), kShortMessageMs);
    // index + 1 so that the first tab is logged as bench 1.
    klog::info("Test bench {} switch IP set to discovered {}", index + 1, klog::text(address));
    return true;
}
