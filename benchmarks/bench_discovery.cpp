// The discovery receiver under a flood of announcements on its real port,
// inside the test board's own network namespace (benchmarks/run.sh), beside
// a reference receiver that does the same job with Qt's own socket and event
// loop. Prints "name value unit" lines.

#include "udpbroadcastreceiver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QUdpSocket>

#include <atomic>
#include <cstdio>
#include <thread>

namespace {

constexpr int Sent = 100000;
constexpr int Port = UDPBroadcastReceiver::DiscoveryPort;

// Resident memory in kB, -1 where the system does not tell.
long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

void settle(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

void flood()
{
    QUdpSocket sender;
    for (int i = 0; i < Sent; ++i)
        sender.writeDatagram("ZENTAK_BOARD_IP:10.0." + QByteArray::number(i / 250) + "." + QByteArray::number(i % 250),
                             QHostAddress::LocalHost, Port);
}

int receiverRound()
{
    UDPBroadcastReceiver receiver;
    int reported = 0;
    QObject::connect(&receiver, &UDPBroadcastReceiver::boardIPReceived, [&reported]() { ++reported; });
    receiver.startReceiver(Port);
    settle(200);
    flood();
    settle(1500);
    receiver.stopReceiver();
    return reported;
}

// The same job on a thread of its own that blocks in the socket instead of
// napping 100 ms when nothing is waiting.
int referenceRound()
{
    std::atomic<bool> stop{false};
    std::atomic<bool> bound{false};
    std::atomic<int> reported{0};
    std::thread reader([&]() {
        QUdpSocket socket;
        if (!socket.bind(QHostAddress::AnyIPv4, Port, QUdpSocket::ShareAddress))
            return;
        bound = true;
        while (!stop) {
            if (!socket.waitForReadyRead(20))
                continue;
            while (socket.hasPendingDatagrams())
                if (socket.receiveDatagram(1023).data().startsWith("ZENTAK_BOARD_IP:"))
                    ++reported;
        }
    });
    QElapsedTimer waited;
    waited.start();
    while (!bound && waited.elapsed() < 2000)
        settle(10);
    flood();
    settle(1500);
    stop = true;
    reader.join();
    return reported;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariable("KELVARON_TEST_BOARD") != QStringLiteral("1")) {
        std::fprintf(stderr, "bench_discovery: run it through benchmarks/run.sh (the board's own network)\n");
        return 77;
    }
    receiverRound(); // warm-up: first thread start, first allocations
    // Growth over the first floods and over as many again: a leak grows in
    // both, allocator warm-up only in the first.
    constexpr int Rounds = 5;
    const long before = residentKb();
    int reported = 0;
    for (int i = 0; i < Rounds; ++i)
        reported += receiverRound();
    const long middle = residentKb();
    for (int i = 0; i < Rounds; ++i)
        reported += receiverRound();
    const long after = residentKb();
    reported /= 2;
    const int reference = referenceRound();

    QElapsedTimer clock;
    qint64 slowestStop = 0;
    for (int i = 0; i < 20; ++i) {
        UDPBroadcastReceiver receiver;
        receiver.startReceiver(Port);
        settle(150);
        clock.start();
        receiver.stopReceiver();
        slowestStop = qMax(slowestStop, clock.elapsed());
    }

    std::printf("discovery_flood_sent %d datagrams\n", Sent);
    std::printf("discovery_flood_reported %d datagrams\n", reported / Rounds);
    std::printf("discovery_flood_reference_reported %d datagrams\n", reference);
    if (reference > 0)
        std::printf("discovery_flood_ratio %.3f receiver/reference\n", double(reported / Rounds) / reference);
    std::printf("discovery_rss_growth_floods_1_to_%d %ld kB\n", Rounds, before >= 0 ? middle - before : -1);
    std::printf("discovery_rss_growth_floods_%d_to_%d %ld kB\n", Rounds + 1, 2 * Rounds,
                before >= 0 ? after - middle : -1);
    std::printf("discovery_idle_stop_slowest %lld ms\n", static_cast<long long>(slowestStop));
    return 0;
}
