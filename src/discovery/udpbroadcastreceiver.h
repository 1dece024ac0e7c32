#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class UDPReceiverWorker;

// Listens for board announcements on one UDP port while started. Reports
// every announcement, repeats included; keeps no list. Socket failures come
// later, through receiverError, after which the listening has ended (the
// running flag stays set until stopReceiver). GUI thread.
class UDPBroadcastReceiver : public QObject
{
    Q_OBJECT
public:
    static constexpr int DiscoveryPort = 45678;

    explicit UDPBroadcastReceiver(QObject *parent = nullptr);
    ~UDPBroadcastReceiver() override;

    // Replaces a running worker. Always true: whether the port could be
    // opened is known only later, through receiverError.
    bool startReceiver(int port);
    void stopReceiver();
    bool isRunning() const { return running; }

signals:
    void boardIPReceived(const QString &ipAddress, const QString &sourceAddress);
    void receiverError(const QString &errorMessage);

private:
    void releaseWorker();

    std::unique_ptr<UDPReceiverWorker> worker;
    std::atomic<bool> running{false};
    bool libraryStarted = false;
};
