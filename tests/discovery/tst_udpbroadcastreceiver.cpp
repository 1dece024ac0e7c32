// The discovery receiver with real UDP datagrams, sent only to loopback. Each
// test listens on a port the system has just handed out, so tests never
// collide with each other or with discovery on the machine (45678).

#include "logcapture.h"
#include "udpbroadcastreceiver.h"
#include "udpreceiverworker.h"
#include "udpsocket.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QSignalSpy>
#include <QUdpSocket>
#include <QtTest>

#include <memory>

namespace {

// A port free right now on every IPv4 address.
int freePort()
{
    QUdpSocket probe;
    if (!probe.bind(QHostAddress::AnyIPv4, 0, QUdpSocket::DontShareAddress))
        return -1;
    return probe.localPort();
}

bool sendTo(int port, const QByteArray &payload)
{
    QUdpSocket sender;
    return sender.writeDatagram(payload, QHostAddress::LocalHost, static_cast<quint16>(port)) == payload.size();
}

} // namespace

class TestUdpBroadcastReceiver : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void payloads_data();
    void payloads();
    void repeatsAreReportedTwice();
    void heldPortReportsBindError();
    void stoppingIdleReceiverIsQuick();
    void oversizeDatagramIsDroppedAndReceiverGoesOn();
    void restartReplacesWorker();
    void floodOfDatagrams();

private:
    void startOnFreePort();

    std::unique_ptr<UDPBroadcastReceiver> receiver;
    std::unique_ptr<QSignalSpy> reports;
    std::unique_ptr<QSignalSpy> errors;
    int port = -1;
};

void TestUdpBroadcastReceiver::init()
{
    receiver = std::make_unique<UDPBroadcastReceiver>();
    reports = std::make_unique<QSignalSpy>(receiver.get(), &UDPBroadcastReceiver::boardIPReceived);
    errors = std::make_unique<QSignalSpy>(receiver.get(), &UDPBroadcastReceiver::receiverError);
}

void TestUdpBroadcastReceiver::cleanup()
{
    reports.reset();
    errors.reset();
    receiver.reset();
}

void TestUdpBroadcastReceiver::startOnFreePort()
{
    port = freePort();
    QVERIFY(port > 0);
    // The socket is bound on the worker thread: the first datagram can only
    // be sent once it listens, which its log line tells.
    Common::LogCapture log;
    QVERIFY(receiver->startReceiver(port));
    QVERIFY(receiver->isRunning());
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(1, "UDP broadcast receiver started"), 5000);
}

void TestUdpBroadcastReceiver::payloads_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("announces");
    QTest::addColumn<QString>("ip");
    QTest::newRow("blanks and line feed") << QByteArray("ZENTAK_BOARD_IP: 192.168.1.120 \n") << true
                                          << QStringLiteral("192.168.1.120");
    QTest::newRow("plain") << QByteArray("ZENTAK_BOARD_IP:10.0.0.7") << true << QStringLiteral("10.0.0.7");
    QTest::newRow("prefix alone") << QByteArray("ZENTAK_BOARD_IP:") << true << QString();
    QTest::newRow("text ends at NUL") << QByteArray("ZENTAK_BOARD_IP:10.1.1.1\0garbage", 32) << true
                                      << QStringLiteral("10.1.1.1");
    QTest::newRow("not validated") << QByteArray("ZENTAK_BOARD_IP:not-an-ip") << true << QStringLiteral("not-an-ip");
    QTest::newRow("prefix in lower case") << QByteArray("zentak_board_ip:192.168.1.120") << false << QString();
    QTest::newRow("prefix after a blank") << QByteArray(" ZENTAK_BOARD_IP:192.168.1.120") << false << QString();
    QTest::newRow("other payload") << QByteArray("hello") << false << QString();
}

void TestUdpBroadcastReceiver::payloads()
{
    QFETCH(QByteArray, payload);
    QFETCH(bool, announces);
    QFETCH(QString, ip);
    startOnFreePort();
    QVERIFY(sendTo(port, payload));
    // A marker announcement after it: once that is in, the payload has been
    // handled, so "nothing reported" is a finding and not an early look.
    QVERIFY(sendTo(port, "ZENTAK_BOARD_IP:end"));
    QTRY_VERIFY_WITH_TIMEOUT(!reports->isEmpty() && reports->last().at(0).toString() == "end", 5000);
    QCOMPARE(reports->size(), announces ? 2 : 1);
    if (announces) {
        QCOMPARE(reports->first().at(0).toString(), ip);
        QCOMPARE(reports->first().at(1).toString(), QStringLiteral("127.0.0.1"));
    }
    QVERIFY(errors->isEmpty());
}

void TestUdpBroadcastReceiver::repeatsAreReportedTwice()
{
    startOnFreePort();
    QVERIFY(sendTo(port, "ZENTAK_BOARD_IP:192.168.1.120"));
    QVERIFY(sendTo(port, "ZENTAK_BOARD_IP:192.168.1.120"));
    QTRY_COMPARE_WITH_TIMEOUT(reports->size(), 2, 5000);
    QCOMPARE(reports->at(0), reports->at(1));
}

void TestUdpBroadcastReceiver::heldPortReportsBindError()
{
    QUdpSocket holder;
    QVERIFY(holder.bind(QHostAddress::AnyIPv4, 0, QUdpSocket::DontShareAddress));
    receiver->startReceiver(holder.localPort());
    QTRY_COMPARE_WITH_TIMEOUT(errors->size(), 1, 5000);
    QCOMPARE(errors->first().at(0).toString(),
             QStringLiteral("Failed to bind socket, error code: %1").arg(UdpSocket::addressInUseError()));
    // The flag stays set until the window stops the receiver.
    QVERIFY(receiver->isRunning());
    receiver->stopReceiver();
    QVERIFY(!receiver->isRunning());
}

void TestUdpBroadcastReceiver::stoppingIdleReceiverIsQuick()
{
    startOnFreePort();
    QElapsedTimer clock;
    clock.start();
    receiver->stopReceiver();
    const qint64 elapsed = clock.elapsed();
    qInfo("stopping an idle receiver took %lld ms", elapsed);
    // The worker's idle wait is 100 ms and a stop cuts it short; the 2 s
    // grace period must never be what ends it.
    QVERIFY2(elapsed < 1000, qPrintable(QString::number(elapsed)));
    QVERIFY(!receiver->isRunning());
}

void TestUdpBroadcastReceiver::oversizeDatagramIsDroppedAndReceiverGoesOn()
{
    startOnFreePort();
    Common::LogCapture log;
    // Cut at 1023 bytes this would pass for an announcement of 10.9.9.9.
    QByteArray longOne = "ZENTAK_BOARD_IP:10.9.9.9" + QByteArray(2000, ' ') + "tail";
    QVERIFY(sendTo(port, longOne));
    QVERIFY(sendTo(port, "ZENTAK_BOARD_IP:after"));
    QTRY_COMPARE_WITH_TIMEOUT(reports->size(), 1, 5000);
    QCOMPARE(reports->first().at(0).toString(), QStringLiteral("after"));
    QVERIFY(errors->isEmpty());
    const std::string dropped =
        "Dropped a datagram of " + std::to_string(longOne.size()) + " bytes from 127.0.0.1: longer than 1023 bytes";
    QCOMPARE(log.count(2, dropped), 1);
    QVERIFY(receiver->isRunning());
}

void TestUdpBroadcastReceiver::restartReplacesWorker()
{
    startOnFreePort();
    const int first = port;
    startOnFreePort();
    QVERIFY(sendTo(port, "ZENTAK_BOARD_IP:second"));
    QTRY_COMPARE_WITH_TIMEOUT(reports->size(), 1, 5000);
    // The first port is free again: nobody listens there any more.
    QUdpSocket again;
    QVERIFY(again.bind(QHostAddress::AnyIPv4, static_cast<quint16>(first), QUdpSocket::DontShareAddress));
}

void TestUdpBroadcastReceiver::floodOfDatagrams()
{
    startOnFreePort();
    constexpr int kSent = 100000;
    QUdpSocket sender;
    int written = 0;
    for (int i = 0; i < kSent; ++i) {
        const QByteArray payload = "ZENTAK_BOARD_IP:10.0." + QByteArray::number(i / 250) + "." +
                                   QByteArray::number(i % 250);
        // A full send buffer is the kernel's; a failed write is just not sent.
        if (sender.writeDatagram(payload, QHostAddress::LocalHost, static_cast<quint16>(port)) == payload.size())
            ++written;
    }
    // The receiver must still be listening after the flood: keep announcing
    // a last address until it is heard (loopback may drop while it is busy).
    QElapsedTimer clock;
    clock.start();
    bool heard = false;
    while (!heard && clock.elapsed() < 20000) {
        sendTo(port, "ZENTAK_BOARD_IP:last");
        QTest::qWait(50);
        heard = !reports->isEmpty() && reports->last().at(0).toString() == "last";
    }
    QVERIFY(heard);
    int flood = 0;
    for (const QList<QVariant> &report : *reports)
        flood += report.at(0).toString() != "last" ? 1 : 0;
    qInfo("flood: %d datagrams sent, %d written, %d reported", kSent, written, flood);
    QVERIFY(flood > 0);
    QVERIFY(flood <= written);
    QVERIFY(errors->isEmpty());
}

QTEST_GUILESS_MAIN(TestUdpBroadcastReceiver)
#include "tst_udpbroadcastreceiver.moc"
