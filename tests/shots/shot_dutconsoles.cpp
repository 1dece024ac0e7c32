/*
 * Drives the DUT grid widget only through its public slots: status lines go to DUT1's log model,
 * command output and exit codes go to DUT1's console, and connection and execution states are set
 * on the grid by index. One command runs at once, the second is queued to run later.
 */
#include "consolemask.h"
#include "kelvarondutlogmodel.h"
#include "kelvarondutswidget.h"
#include "kelvarondutwidget.h"
#include "shotregistry.h"

#include <QTabWidget>

// A bench's consoles in use: DUT1 after a ping and a failing command, its
// tab marked connected, DUT2 running a loop.
static ShotRegistration shot(QStringLiteral("kelvaron-dutconsoles"), [] {
    // Static because the grid receives only a pointer, and the string must stay valid after this
    // lambda returns.
    static const QString ip = QStringLiteral("192.168.1.120");
    auto *grid = new KelvaronDutsWidget(&ip);
    grid->resize(1000, 460);
    KelvaronDutWidget *dut1 = grid->console(0);
    KelvaronDUTLogModel *log = dut1->logModel();
    // Status lines go to the log model directly, while the ping output below goes through the
    // console's own slot.
    log->onCommandOutputReceived(QStringLiteral("正在连接到交换机...\n已成功连接到交换机。\n执行命令: ping -c 4 192.168.20.2\n"));
    dut1->onCommandOutputReceived(QStringLiteral(
        "PING 192.168.20.2 (192.168.20.2) 56(84) bytes of data.\n"
        "64 bytes from 192.168.20.2: icmp_seq=1 ttl=64 time=0.061 ms\n"
        "64 bytes from 192.168.20.2: icmp_seq=2 ttl=64 time=0.048 ms\n"
        "64 bytes from 192.168.20.2: icmp_seq=3 ttl=64 time=0.052 ms\n"
        "64 bytes from 192.168.20.2: icmp_seq=4 ttl=64 time=0.047 ms\n"
        "\n--- 192.168.20.2 ping statistics ---\n"
        "4 packets transmitted, 4 received, 0% packet loss, time 3060ms\n"
        "rtt min/avg/max/mdev = 0.047/0.052/0.061/0.005 ms\n"));
    // Exit code 0 finishes the ping before the second command starts.
    dut1->onCommandFinished(0);
    // Queued: this runs only when the shot program processes events after showing the grid, so the
    // ping has finished in an earlier cycle.
    QMetaObject::invokeMethod(dut1, [dut1, log] {
        // Console messages pass the same mask as the output.
        log->onCommandOutputReceived(maskConsoleText(QStringLiteral("执行命令: cat /usr/local/bin/zentak/network_setup.json\n")));
        dut1->onCommandErrorReceived(
            QStringLiteral("cat: /usr/local/bin/zentak/network_setup.json: No such file or directory\n"));
        dut1->onCommandFinished(1);
    }, Qt::QueuedConnection);
    // Indexes start at 0, as console(0) is DUT1; index 3 marks one more tab connected.
    grid->onDutConnectionStateChanged(0, true);
    grid->onDutConnectionStateChanged(1, true);
    // Execution state true on index 1 shows DUT2 running.
    grid->onDutExecutionStateChanged(1, true);
    grid->onDutConnectionStateChanged(3, true);
    return static_cast<QWidget *>(grid);
});
