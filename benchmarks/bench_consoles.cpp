// The DUT consoles against the test board (benchmarks/run.sh), through the
// real widgets and their own timers:
//  - streaming: "seq 1 1000000" in DUT1's namespace until its last line is
//    in the console's log model, beside the OpenSSH client reading the same
//    output to /dev/null;
//  - idle cost: 24 consoles (4 benches x 6) connected and idle for 30 s, CPU
//    time of the whole program;
//  - responsiveness: the longest pause of a 10 ms GUI timer while one
//    console takes "yes" for 10 s.
// Prints "name value unit" lines.

#include "consoleboard.h"
#include "commandlineedit.h"
#include "kelvarondutlogmodel.h"
#include "kelvarondutswidget.h"
#include "kelvarondutwidget.h"
#include "sshhelper.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

namespace {

const QString Seq = QStringLiteral("seq 1 1000000");
constexpr int Rounds = 3;
constexpr int IdleSeconds = 30;
constexpr int FloodSeconds = 10;

QString env(const char *name, const char *fallback)
{
    const QString v = QProcessEnvironment::systemEnvironment().value(QString::fromLatin1(name));
    return v.isEmpty() ? QString::fromLatin1(fallback) : v;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void runTyped(KelvaronDutWidget *console, const QString &command)
{
    console->findChild<CommandLineEdit *>(QStringLiteral("commandLine"))->setText(command);
    console->onExecuteButtonClicked();
}

// Runs the event loop until done() (checked every 5 ms) or the time-out;
// false on time-out.
template <typename Done>
bool waitFor(Done done, int timeoutMs)
{
    if (done())
        return true;
    QEventLoop loop;
    bool timedOut = false;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(5);
    QTimer::singleShot(timeoutMs, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    loop.exec();
    return !timedOut || done();
}

// Runs the event loop for ms, with no timer of its own in between.
void idleFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool holdsLastLine(KelvaronDUTLogModel *model)
{
    for (int row = model->rowCount() - 1; row >= 0 && row >= model->rowCount() - 3; --row)
        if (model->rowText(row).endsWith(QStringLiteral("] 1000000")))
            return true;
    return false;
}

// Seconds from Execute to the last line of seq in the model; eager drains the
// model every millisecond (the moment the line entered the model), otherwise
// the console's own 100 ms data timer moves it (what the user sees).
double consoleSeqOnce(const QString *ip, bool eager, double *connectSeconds = nullptr)
{
    KelvaronDutsWidget grid(ip);
    KelvaronDutWidget *console = grid.console(0);
    QElapsedTimer connectClock;
    connectClock.start();
    console->onConnectButtonClicked();
    if (connectSeconds)
        *connectSeconds = connectClock.nsecsElapsed() / 1e9;
    if (!console->isSessionUp())
        return -1;
    KelvaronDUTLogModel *model = console->logModel();
    QTimer drain;
    QObject::connect(&drain, &QTimer::timeout, model, [model] { model->drainQueue(); });
    if (eager)
        drain.start(1);
    QElapsedTimer clock;
    clock.start();
    runTyped(console, Seq);
    if (!waitFor([model] { return holdsLastLine(model); }, 60000))
        return -1;
    return clock.nsecsElapsed() / 1e9;
}

// The OpenSSH client's time for command, its connection included.
double openSshOnce(const QString &ip, const QString &password, const QString &command)
{
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    p.start(QStringLiteral("sshpass"),
            {QStringLiteral("-p"), password, QStringLiteral("ssh"), QStringLiteral("-o"),
             QStringLiteral("StrictHostKeyChecking=no"), QStringLiteral("-o"), QStringLiteral("UserKnownHostsFile=/dev/null"),
             QStringLiteral("-o"), QStringLiteral("LogLevel=ERROR"), QStringLiteral("root@") + ip,
             command});
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return -1;
    return clock.nsecsElapsed() / 1e9;
}

// The same command through a bare SSHHelper (its reader only, no console):
// seconds from start to its end report.
double helperSeqOnce(const QString &ip, const QString &password)
{
    SSHHelper ssh;
    if (!ssh.connectToHost(ip, 22, QStringLiteral("root"), password, QString(), 5000))
        return -1;
    bool finished = false;
    QObject::connect(&ssh, &SSHHelper::sigExecuteCommandFinished, [&finished](int) { finished = true; });
    QElapsedTimer clock;
    clock.start();
    if (!ssh.startCommand(QStringLiteral("ip netns exec dut1 ") + Seq, 0))
        return -1;
    if (!waitFor([&finished] { return finished; }, 60000))
        return -1;
    return clock.nsecsElapsed() / 1e9;
}

// The OpenSSH client through a connection made beforehand (a control
// master), so that, like the console, it streams without a login.
class OpenSshMaster
{
public:
    OpenSshMaster(const QString &ip, const QString &password) : ip(ip)
    {
        socket = dir.filePath(QStringLiteral("cm"));
        // The master stays in the foreground under sshpass for as long as it
        // is needed; it is ready once "-O check" answers.
        master.start(QStringLiteral("sshpass"),
                     QStringList{QStringLiteral("-p"), password, QStringLiteral("ssh")} + options()
                         + QStringList{QStringLiteral("-o"), QStringLiteral("ControlMaster=yes"), QStringLiteral("-N"),
                                       QStringLiteral("root@") + ip});
        for (int i = 0; i < 100 && !up; ++i) {
            QProcess check;
            check.setStandardOutputFile(QProcess::nullDevice());
            check.setStandardErrorFile(QProcess::nullDevice());
            check.start(QStringLiteral("ssh"), options() + QStringList{QStringLiteral("-O"), QStringLiteral("check"),
                                                                       QStringLiteral("root@") + ip});
            up = check.waitForFinished(5000) && check.exitCode() == 0;
            if (!up)
                QThread::msleep(100);
        }
    }
    ~OpenSshMaster()
    {
        QProcess stop;
        stop.setStandardErrorFile(QProcess::nullDevice());
        stop.start(QStringLiteral("ssh"),
                   options() + QStringList{QStringLiteral("-O"), QStringLiteral("exit"), QStringLiteral("root@") + ip});
        stop.waitForFinished(5000);
        master.waitForFinished(5000);
    }
    double run(const QString &command) const
    {
        if (!up)
            return -1;
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer clock;
        clock.start();
        p.start(QStringLiteral("ssh"), options() + QStringList{QStringLiteral("root@") + ip, command});
        if (!p.waitForFinished(120000) || p.exitCode() != 0)
            return -1;
        return clock.nsecsElapsed() / 1e9;
    }

private:
    QStringList options() const
    {
        return {QStringLiteral("-o"), QStringLiteral("StrictHostKeyChecking=no"), QStringLiteral("-o"),
                QStringLiteral("UserKnownHostsFile=/dev/null"), QStringLiteral("-o"), QStringLiteral("LogLevel=ERROR"),
                QStringLiteral("-o"), QStringLiteral("ControlPath=") + socket};
    }
    QTemporaryDir dir;
    QString ip;
    QString socket;
    QProcess master;
    bool up = false;
};

bool streaming(const QString *ip, const QString &password)
{
    std::vector<double> eager, withConnect, timed, openssh, opensshLogin, helper, master;
    const OpenSshMaster connection(*ip, password);
    for (int round = 0; round < Rounds; ++round) {
        const double h = helperSeqOnce(*ip, password);
        const double m = connection.run(QStringLiteral("ip netns exec dut1 ") + Seq);
        if (h < 0 || m < 0) {
            std::fprintf(stderr, "bench_consoles: a reference failed (%.3f %.3f)\n", h, m);
            return false;
        }
        helper.push_back(h);
        master.push_back(m);
        double connect = -1;
        const double e = consoleSeqOnce(ip, true, &connect);
        const double t = consoleSeqOnce(ip, false);
        const double o = openSshOnce(*ip, password, QStringLiteral("ip netns exec dut1 ") + Seq);
        const double l = openSshOnce(*ip, password, QStringLiteral("true"));
        if (e < 0 || t < 0 || o < 0 || l < 0) {
            std::fprintf(stderr, "bench_consoles: streaming failed (%.3f %.3f %.3f %.3f)\n", e, t, o, l);
            return false;
        }
        eager.push_back(e);
        withConnect.push_back(connect + e);
        timed.push_back(t);
        openssh.push_back(o);
        opensshLogin.push_back(l);
    }
    const double e = median(eager), c = median(withConnect), t = median(timed), o = median(openssh),
                 l = median(opensshLogin), h = median(helper), m = median(master);
    std::printf("console_seq_1M_into_model %.3f s\n", e);
    std::printf("console_connect_and_seq_1M_into_model %.3f s\n", c);
    std::printf("console_seq_1M_in_rows_by_own_timer %.3f s\n", t);
    std::printf("openssh_seq_1M_to_devnull %.3f s (login included)\n", o);
    std::printf("openssh_login_only %.3f s\n", l);
    std::printf("openssh_seq_1M_over_open_connection %.3f s\n", m);
    std::printf("sshhelper_seq_1M_alone %.3f s\n", h);
    // Like with like: both with their login, and both over a connection
    // made beforehand; and what the console adds to its SSH session.
    std::printf("console_vs_openssh_ratio %.2f x (target <= 1.2)\n", c / o);
    std::printf("console_vs_openssh_open_connection_ratio %.2f x\n", e / m);
    std::printf("console_vs_sshhelper_alone_ratio %.2f x\n", e / h);
    std::printf("sshhelper_alone_vs_openssh_open_connection_ratio %.2f x\n", h / m);
    std::fflush(stdout);
    return true;
}

bool idleCost(const QString *ip)
{
    std::vector<std::unique_ptr<KelvaronDutsWidget>> benches;
    for (int b = 0; b < 4; ++b) {
        benches.push_back(std::make_unique<KelvaronDutsWidget>(ip));
        for (int i = 0; i < KelvaronDutsWidget::ConsoleCount; ++i) {
            KelvaronDutWidget *console = benches.back()->console(i);
            console->onConnectButtonClicked();
            if (!console->isSessionUp()) {
                std::fprintf(stderr, "bench_consoles: console %d of bench %d did not connect\n", i + 1, b + 1);
                return false;
            }
        }
    }
    // Let the connects settle before measuring.
    idleFor(2000);
    const std::clock_t cpuStart = std::clock();
    QElapsedTimer wall;
    wall.start();
    idleFor(IdleSeconds * 1000);
    const double cpu = double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    const double seconds = wall.nsecsElapsed() / 1e9;
    std::printf("idle_24_consoles_cpu %.2f %% of one core (target <= 2)\n", 100.0 * cpu / seconds);
    std::printf("idle_24_consoles_cpu_seconds %.3f s in %.1f s\n", cpu, seconds);
    std::fflush(stdout);
    return true;
}

bool responsiveness(const QString *ip)
{
    KelvaronDutsWidget grid(ip);
    KelvaronDutWidget *console = grid.console(0);
    console->onConnectButtonClicked();
    if (!console->isSessionUp())
        return false;
    qint64 longest = 0;
    qint64 shots = 0;
    QElapsedTimer gap;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, gap.restart());
        ++shots;
    });
    KelvaronDUTLogModel *model = console->logModel();
    QElapsedTimer clock;
    clock.start();
    runTyped(console, QStringLiteral("timeout %1 yes").arg(FloodSeconds));
    gap.start();
    tick.start(10);
    const bool ended = waitFor(
        [model] {
            const int last = model->rowCount() - 1;
            return last >= 0 && model->rowText(last).contains(QStringLiteral("命令执行完成"));
        },
        (FloodSeconds + 30) * 1000);
    tick.stop();
    const double seconds = clock.nsecsElapsed() / 1e9;
    if (!ended)
        return false;
    std::printf("flood_yes_%ds_longest_gui_gap %lld ms (target < 100)\n", FloodSeconds, static_cast<long long>(longest));
    std::printf("flood_yes_mean_gui_gap %.1f ms\n", 1000.0 * seconds / std::max<qint64>(1, shots));
    std::printf("flood_yes_until_end_line %.2f s\n", seconds);
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (qgetenv("KELVARON_TEST_BOARD") != "1") {
        std::fprintf(stderr, "bench_consoles: run it inside the test board (benchmarks/run.sh)\n");
        return 77;
    }
    SwitchConfig bench;
    QString why;
    if (!ConsoleBoard::prepare(&bench, &why)) {
        std::fprintf(stderr, "bench_consoles: cannot prepare the board: %s\n", qPrintable(why));
        return 1;
    }
    const QString ip = bench.ip;
    const QString password = env("BOARD_PASSWORD", "quillet");
    // KELVARON_BENCH_ONLY=streaming|idle|flood runs one part (for profiling).
    const QString only = env("KELVARON_BENCH_ONLY", "");
    auto wanted = [&only](const char *part) { return only.isEmpty() || only == QLatin1String(part); };
    if (wanted("streaming") && !streaming(&ip, password))
        return 1;
    if (wanted("idle") && !idleCost(&ip))
        return 1;
    if (wanted("flood") && !responsiveness(&ip))
        return 1;
    return 0;
}
