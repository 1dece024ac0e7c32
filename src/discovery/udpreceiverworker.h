#pragma once

#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <memory>

class UdpSocket;

// The discovery thread: reads datagrams from a non-blocking UDP socket and
// reports each board announcement ("ZENTAK_BOARD_IP:<address>") with its
// sender. The signals are emitted on this thread. When nothing is waiting it
// sleeps at most 100 ms on a wait condition that requestStop wakes.
class UDPReceiverWorker : public QThread
{
    Q_OBJECT
public:
    static constexpr int BufferSize = 1024;

    UDPReceiverWorker(int port, QObject *parent = nullptr);
    ~UDPReceiverWorker() override;

    // GUI thread. Asks the loop to end and waits up to 2000 ms for it; after
    // that the socket is closed under it, which ends its next receive.
    void requestStop();

    // What a payload announces: true with *ipAddress (trimmed, possibly
    // empty) when it starts with the announcement prefix.
    static bool parseAnnouncement(const QString &payload, QString *ipAddress);

signals:
    void ipAddressReceived(const QString &ipAddress, const QString &sourceAddress);
    void errorOccurred(const QString &errorMessage);

protected:
    void run() override;

private:
    bool openSocket();
    void failSetup(const QString &message, int error);
    void handleDatagram(const char *data, int length, const QString &sender);
    void waitForData();

    std::unique_ptr<UdpSocket> socket;
    int port;
    std::atomic<bool> stopRequested{false};
    QMutex mutex;
    QWaitCondition wakeUp;
};
