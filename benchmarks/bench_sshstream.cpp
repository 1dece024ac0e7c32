// How fast SSHHelper streams a large command output from the board through
// its reader, against the OpenSSH client reading the same output. Runs inside
// the test board (benchmarks/run.sh); prints "name value unit" lines.

#include "sshhelper.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

const char *const Command = "seq 1 2000000";
constexpr qint64 ExpectedBytes = 14888896; // bytes of "seq 1 2000000"
constexpr int Rounds = 3;

QString env(const char *name, const char *fallback)
{
    const QString v = QProcessEnvironment::systemEnvironment().value(QString::fromLatin1(name));
    return v.isEmpty() ? QString::fromLatin1(fallback) : v;
}

// The vector is taken by value, so sorting leaves the caller's samples alone; with three samples
// the median is the element at index 1.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// seconds stays -1 when the command did not start or did not end in time, while bytes keeps
// whatever arrived, so a short stream can still be reported.
struct Stream {
    double seconds = -1;
    qint64 bytes = 0;
};

// Time from starting the command to its reported end, with every output
// chunk counted on the reader thread as it is emitted.
Stream streamOnce(SSHHelper &ssh)
{
    // Atomics are needed because the lambdas below are connected without a context object, so they
    // run on whichever thread emits the signals while this thread polls the flags.
    std::atomic<qint64> bytes{0};
    std::atomic<bool> finished{false};
    // The count holds characters, not bytes; the two are equal only because the output is ASCII.
    const auto out = QObject::connect(&ssh, &SSHHelper::sigExecuteCommandOutput, [&](const QString &text) {
        bytes += text.size(); // ASCII digits and line breaks: one byte per character
    });
    const auto end = QObject::connect(&ssh, &SSHHelper::sigExecuteCommandFinished, [&](int) { finished = true; });
    QElapsedTimer clock;
    clock.start();
    Stream result;
    if (ssh.startCommand(QString::fromLatin1(Command), 0)) {
        // The loop polls with 1 ms sleeps and needs no event loop, since the direct connections
        // update the counters on the emitting thread; the wait gives up after 120 s.
        while (!finished && clock.elapsed() < 120000)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (finished)
            result.seconds = clock.nsecsElapsed() / 1e9;
    }
    // The lambdas capture this function's locals by reference, so they must be disconnected before
    // returning, or a later emit on the same helper would write to dead stack memory.
    QObject::disconnect(out);
    QObject::disconnect(end);
    result.bytes = bytes;
    return result;
}

double openSshOnce(const QString &ip, const QString &password)
{
    QProcess p;
    // Output goes to the null device, so only the client and transport are timed, login included.
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    p.start(QStringLiteral("sshpass"), {QStringLiteral("-p"), password, QStringLiteral("ssh"), QStringLiteral("-o"),
                                        QStringLiteral("StrictHostKeyChecking=no"), QStringLiteral("-o"),
                                        QStringLiteral("UserKnownHostsFile=/dev/null"), QStringLiteral("-o"),
                                        QStringLiteral("LogLevel=ERROR"), QStringLiteral("root@") + ip,
                                        QString::fromLatin1(Command)});
    // Returns -1 on a time-out, a crash or a non-zero exit of sshpass or ssh.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return -1;
    return clock.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // 77 marks the run as skipped, the same status SkipStatus carries in bench_configure.
    if (qgetenv("KELVARON_TEST_BOARD") != "1") {
        std::fprintf(stderr, "bench_sshstream: run it inside the test board (benchmarks/run.sh)\n");
        return 77;
    }
    const QString ip = env("BOARD_IP", "192.168.1.120");
    const QString password = env("BOARD_PASSWORD", "quillet");
    const int port = env("BOARD_SSH_PORT", "22").toInt();

    std::vector<double> stream, withConnect, openssh;
    // A new SSHHelper each round means every round pays for, and measures, its own login.
    for (int round = 0; round < Rounds; ++round) {
        SSHHelper ssh;
        QElapsedTimer clock;
        clock.start();
        if (!ssh.connectToHost(ip, port, QStringLiteral("root"), password, QString(), 5000)) {
            std::fprintf(stderr, "bench_sshstream: cannot connect to %s\n", qPrintable(ip));
            return 1;
        }
        const double connectSeconds = clock.nsecsElapsed() / 1e9;
        const Stream s = streamOnce(ssh);
        // Either a time-out or a byte count other than the expected total fails the whole run.
        if (s.seconds < 0 || s.bytes != ExpectedBytes) {
            std::fprintf(stderr, "bench_sshstream: streamed %lld bytes of %lld\n", static_cast<long long>(s.bytes),
                         static_cast<long long>(ExpectedBytes));
            return 1;
        }
        stream.push_back(s.seconds);
        withConnect.push_back(connectSeconds + s.seconds);

        const double o = openSshOnce(ip, password);
        if (o < 0) {
            std::fprintf(stderr, "bench_sshstream: the OpenSSH client failed\n");
            return 1;
        }
        openssh.push_back(o);
    }

    const double sh = median(stream), shc = median(withConnect), os = median(openssh);
    std::printf("sshhelper_seq_2M_seconds %.3f s\n", sh);
    // MB here is 10^6 bytes: for example, 14888896 bytes in 2.0 s gives 7.4 MB/s.
    std::printf("sshhelper_seq_2M_throughput %.1f MB/s\n", ExpectedBytes / sh / 1e6);
    std::printf("sshhelper_connect_and_seq_2M_seconds %.3f s\n", shc);
    std::printf("openssh_seq_2M_seconds %.3f s\n", os);
    // The connect-included time is used because the OpenSSH time also includes its login; a value
    // above 1 means SSHHelper was slower.
    std::printf("sshhelper_vs_openssh_ratio %.2f x\n", shc / os);
    return 0;
}
