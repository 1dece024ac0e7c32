// What idle sessions cost: 24 connected SSHHelpers (4 benches of 6 consoles)
// doing nothing for 30 s, with the Qt event loop running as in the tool.
// Prints the CPU time of the whole process as a share of one core, beside
// the same event loop without sessions. Runs inside the test board
// (benchmarks/run.sh); prints "name value unit" lines.

#include "sshhelper.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

namespace {

constexpr int Helpers = 24;
constexpr int IdleMs = 30000;

QString env(const char *name, const char *fallback)
{
    const QString v = QProcessEnvironment::systemEnvironment().value(QString::fromLatin1(name));
    return v.isEmpty() ? QString::fromLatin1(fallback) : v;
}

// Percent of one core the process used while the event loop ran for ms.
double cpuPercentOver(QCoreApplication &app, int ms)
{
    QTimer::singleShot(ms, &app, &QCoreApplication::quit);
    QElapsedTimer wall;
    wall.start();
    const std::clock_t before = std::clock(); // CPU time of every thread
    app.exec();
    const double cpu = static_cast<double>(std::clock() - before) / CLOCKS_PER_SEC;
    return 100.0 * cpu / (wall.nsecsElapsed() / 1e9);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (qgetenv("KELVARON_TEST_BOARD") != "1") {
        std::fprintf(stderr, "bench_sshidle: run it inside the test board (benchmarks/run.sh)\n");
        return 77;
    }
    const QString ip = env("BOARD_IP", "192.168.1.120");
    const QString password = env("BOARD_PASSWORD", "quillet");
    const int port = env("BOARD_SSH_PORT", "22").toInt();

    const double baseline = cpuPercentOver(app, IdleMs / 3);

    std::vector<std::unique_ptr<SSHHelper>> helpers;
    for (int i = 0; i < Helpers; ++i) {
        auto ssh = std::make_unique<SSHHelper>();
        if (!ssh->connectToHost(ip, port, QStringLiteral("root"), password, QString(), 5000)) {
            std::fprintf(stderr, "bench_sshidle: connection %d to %s failed\n", i + 1, qPrintable(ip));
            return 1;
        }
        helpers.push_back(std::move(ssh));
    }
    const double idle = cpuPercentOver(app, IdleMs);
    int connected = 0;
    for (const auto &ssh : helpers)
        connected += ssh->isConnected() ? 1 : 0;
    if (connected != Helpers) {
        std::fprintf(stderr, "bench_sshidle: only %d of %d sessions stayed connected\n", connected, Helpers);
        return 1;
    }

    std::printf("idle_event_loop_cpu %.2f %%\n", baseline);
    std::printf("idle_%d_sshhelpers_30s_cpu %.2f %%\n", Helpers, idle);
    std::printf("idle_cpu_target 2.00 %%\n");
    return 0;
}
