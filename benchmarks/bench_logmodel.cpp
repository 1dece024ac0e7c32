// How fast the DUT log model takes lines in (onCommandOutputReceived, then
// drainQueue as the console's data timer does), and whether its memory stays
// flat however many lines pass. Prints "name value unit" lines.

#include "kelvarondutlogmodel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>

#include <cstdio>
#include <ctime>

namespace {

constexpr int LinesPerChunk = 100;     // about what one read of ping/iperf output holds
constexpr int ChunksPerDrain = 100;    // 10 000 lines between two drains
constexpr qint64 TotalLines = 10000000;
constexpr qint64 EarlyLines = 10000;

// Resident memory in MB, from /proc (Linux); -1 elsewhere.
double residentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Realistic lines, built beforehand so that only the model is timed.
    QStringList chunks;
    for (int c = 0; c < ChunksPerDrain; ++c) {
        QString chunk;
        for (int i = 0; i < LinesPerChunk; ++i)
            chunk += QStringLiteral("64 bytes from 192.168.20.2: icmp_seq=%1 ttl=64 time=0.0%2 ms\n")
                         .arg(c * LinesPerChunk + i + 1)
                         .arg(i % 90 + 10);
        chunks << chunk;
    }

    KelvaronDUTLogModel model;
    double earlyMb = -1;
    qint64 lines = 0;
    QElapsedTimer clock;
    clock.start();
    const std::clock_t cpuStart = std::clock();
    while (lines < TotalLines) {
        for (const QString &chunk : chunks)
            model.onCommandOutputReceived(chunk);
        model.drainQueue();
        lines += qint64(LinesPerChunk) * ChunksPerDrain;
        if (lines == EarlyLines)
            earlyMb = residentMb();
    }
    const double seconds = clock.nsecsElapsed() / 1e9;
    const double cpuSeconds = double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    const double lateMb = residentMb();

    std::printf("logmodel_ingest %.0f lines/s\n", lines / seconds);
    // On a shared machine the wall clock also counts other programs' turns;
    // the CPU time is this program's own work.
    std::printf("logmodel_ingest_per_cpu_second %.0f lines/s\n", lines / cpuSeconds);
    std::printf("logmodel_ingest_target 2000000 lines/s\n");
    std::printf("logmodel_ingest_vs_target %.2f x\n", lines / seconds / 2000000.0);
    std::printf("logmodel_rows %d rows\n", model.rowCount());
    std::printf("logmodel_rss_after_10k_lines %.1f MB\n", earlyMb);
    std::printf("logmodel_rss_after_10M_lines %.1f MB\n", lateMb);
    std::printf("logmodel_rss_growth %.1f MB (target <= 10)\n", lateMb - earlyMb);
    return 0;
}
