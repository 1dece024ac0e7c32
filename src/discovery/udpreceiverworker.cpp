/*
 * Runs the receive loop on its own thread. run opens and binds the socket, then polls it without
 * blocking, sleeping on the wait condition whenever no datagram is waiting, until requestStop sets
 * the flag or a receive fails. Each datagram is cut at its first NUL. Only payloads that start
 * with the announcement prefix are emitted, together with the sender; everything else is logged at
 * debug level. Setup and receive failures go out through errorOccurred and end the thread.
 */
#include "udpreceiverworker.h"

#include "klog.h"
#include "udpsocket.h"

#include <QMutexLocker>

#include <algorithm>

namespace {

const QString kPrefix = QStringLiteral("ZENTAK_BOARD_IP:");
constexpr unsigned long kIdleWaitMs = 100;
constexpr unsigned long kStopGraceMs = 2000;

} // namespace

UDPReceiverWorker::UDPReceiverWorker(int port, QObject *parent)
    : QThread(parent), socket(UdpSocket::create()), port(port)
{
}

UDPReceiverWorker::~UDPReceiverWorker()
{
    requestStop();
    // A thread that ignored the stop must still end before its object goes.
    wait();
}

void UDPReceiverWorker::requestStop()
{
    {
        // Under the mutex, so the loop cannot check the flag, miss this
        // wake-up and then sleep its full 100 ms.
        QMutexLocker lock(&mutex);
        stopRequested = true;
        wakeUp.wakeAll();
    }
    // It waits only while the thread runs, so a stop before start, or after the loop has ended,
    // never blocks.
    if (isRunning() && !wait(kStopGraceMs))
        klog::warning("UDP receiver thread did not terminate gracefully");
    socket->close();
}

bool UDPReceiverWorker::parseAnnouncement(const QString &payload, QString *ipAddress)
{
    // The match is exact and case-sensitive. For example, the prefix followed by "  abc\r\n"
    // yields "abc". The bare prefix yields true with an empty address, which
    // DiscoveredBoardList::record drops.
    if (!payload.startsWith(kPrefix, Qt::CaseSensitive))
        return false;
    *ipAddress = payload.mid(kPrefix.size()).trimmed();
    return true;
}

void UDPReceiverWorker::failSetup(const QString &message, int error)
{
    // message carries one %1, which is filled with the system error code.
    emit errorOccurred(message.arg(error));
    socket->close();
}

bool UDPReceiverWorker::openSocket()
{
    int error = 0;
    if (!socket->create(&error)) {
        failSetup(QStringLiteral("Failed to create socket, error code: %1"), error);
        return false;
    }
    if (!socket->setReuseAddress(&error)) {
        failSetup(QStringLiteral("Failed to set SO_REUSEADDR, error code: %1"), error);
        return false;
    }
    // Non-blocking mode is what lets receive report Empty, so the loop returns to its stop check
    // instead of waiting inside the call.
    if (!socket->setNonBlocking(&error)) {
        failSetup(QStringLiteral("Failed to set non-blocking mode, error code: %1"), error);
        return false;
    }
    // The reuse option is set before this bind, the only point where it takes effect.
    if (!socket->bindAny(port, &error)) {
        failSetup(QStringLiteral("Failed to bind socket, error code: %1"), error);
        return false;
    }
    klog::info("UDP broadcast receiver initialized on port {}", port);
    return true;
}

void UDPReceiverWorker::run()
{
    if (!openSocket())
        return;
    klog::info("UDP broadcast receiver started");
    char buffer[BufferSize];
    while (!stopRequested) {
        // The buffer is cleared on every pass and read with one byte to spare, so it always holds
        // a NUL after the data.
        std::fill(buffer, buffer + BufferSize, '\0');
        const UdpSocket::Received got = socket->receive(buffer, BufferSize - 1);
        if (got.status == UdpSocket::Status::Empty) {
            waitForData();
            continue;
        }
        if (got.status == UdpSocket::Status::Failed) {
            emit errorOccurred(QStringLiteral("Error receiving data, code: %1").arg(got.error));
            break;
        }
        if (got.status == UdpSocket::Status::Truncated) {
            // A board announcement is a few dozen bytes: a longer datagram is
            // someone else's, and its cut-off head must not pass for one.
            klog::warning("Dropped a datagram of {} bytes from {}: longer than {} bytes", got.length,
                          klog::text(got.sender), BufferSize - 1);
            continue;
        }
        // An empty datagram carries no text to parse.
        if (got.length == 0)
            continue;
        handleDatagram(buffer, got.length, got.sender);
    }
    socket->close();
    klog::info("UDP broadcast receiver stopped");
}

void UDPReceiverWorker::waitForData()
{
    QMutexLocker lock(&mutex);
    if (!stopRequested)
        wakeUp.wait(&mutex, kIdleWaitMs);
}

void UDPReceiverWorker::handleDatagram(const char *data, int length, const QString &sender)
{
    // The text ends at the first NUL, as the boards send a C string.
    const QString payload = QString::fromUtf8(data, static_cast<int>(qstrnlen(data, static_cast<uint>(length))));
    QString ipAddress;
    if (parseAnnouncement(payload, &ipAddress)) {
        klog::info("Received board IP: {} from {}", klog::text(ipAddress), klog::text(sender));
        emit ipAddressReceived(ipAddress, sender);
    } else {
        klog::debug("Received {} from {}", klog::text(payload), klog::text(sender));
    }
}
