// Discovery from the window's menu on its real port (45678), inside the test
// board's own network namespace: the datagrams go to loopback there and
// never reach the machine's network or its own discovery port. The menu
// entry is only ever switched on here, so no test listens on the machine's
// own network.

#include "boardshell.h"
#include "discoveredboardlist.h"
#include "kelvaronwindow.h"
#include "udpbroadcastreceiver.h"

#include <QAction>
#include <QHostAddress>
#include <QStatusBar>
#include <QUdpSocket>
#include <QtTest>

class TestDiscoveryWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void menuEntryListensOnTheDiscoveryPort();
};

void TestDiscoveryWindow::initTestCase()
{
    if (!BoardShell::available())
        QSKIP(BoardShell::unavailableReason());
}

void TestDiscoveryWindow::menuEntryListensOnTheDiscoveryPort()
{
    auto *window = new KelvaronWindow;
    window->loadDefaultWorkspace();
    QAction *discovery = nullptr;
    for (QAction *a : window->findChildren<QAction *>())
        if (a->text() == QStringLiteral("开启设备发现"))
            discovery = a;
    QVERIFY(discovery);
    QStatusBar *status = static_cast<QMainWindow *>(window)->statusBar();
    discovery->trigger();
    QVERIFY(window->discoveryReceiver());
    QVERIFY(discovery->isChecked());
    QCOMPARE(discovery->text(), QStringLiteral("关闭设备发现"));
    QCOMPARE(status->currentMessage(), QStringLiteral("已开启设备发现"));

    QUdpSocket board;
    // Sent until heard: the worker binds its socket a moment after the click.
    QTRY_VERIFY_WITH_TIMEOUT(
        (board.writeDatagram("ZENTAK_BOARD_IP: 192.168.1.121\n", QHostAddress::LocalHost,
                             UDPBroadcastReceiver::DiscoveryPort),
         window->discoveredBoardList()->rowCount() == 1),
        5000);
    QCOMPARE(window->discoveredBoardList()->boards().first().address, QStringLiteral("192.168.1.121"));
    QCOMPARE(window->discoveredBoardList()->boards().first().sender, QStringLiteral("127.0.0.1"));
    QTRY_COMPARE(status->currentMessage(), QStringLiteral("发现交换机IP: 192.168.1.121"));

    // Off again: the port is free for anyone else.
    discovery->trigger();
    QVERIFY(!window->discoveryReceiver());
    QVERIFY(!discovery->isChecked());
    QCOMPARE(discovery->text(), QStringLiteral("开启设备发现"));
    QCOMPARE(status->currentMessage(), QStringLiteral("已关闭设备发现"));
    QUdpSocket other;
    QVERIFY(other.bind(QHostAddress::AnyIPv4, UDPBroadcastReceiver::DiscoveryPort, QUdpSocket::DontShareAddress));
    window->close();
}

QTEST_MAIN(TestDiscoveryWindow)
#include "tst_discoverywindow.moc"
