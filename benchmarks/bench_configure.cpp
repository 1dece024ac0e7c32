// bench_configure: wall time of one configure run against the test board,
// beside the same work done with the OpenSSH tools (sshpass + scp of the two
// files, ssh chmod, ssh bash script). Run it through the board:
//   tests/board/testboard.sh build/benchmarks/bench_configure
// Prints "name value unit" lines; the medians of a few runs each.

#include "boardshell.h"
#include "kelvarondutconfig.h"
#include "kelvaronsettings.h"
#include "modalanswer.h"
#include "networkscriptgenerator.h"
#include "switchconfigjson.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int Runs = 3;
constexpr int SkipStatus = 77;

qint64 median(QVector<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

bool runTool(const QString &program, const QStringList &args)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(240000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), process.readAllStandardError().constData());
        return false;
    }
    return true;
}

// scp both files, chmod the script, run it: three OpenSSH connections.
qint64 openSshRun(const QString &jsonPath, const QString &scriptPath)
{
    const QString target = BoardShell::boardUser() + QLatin1Char('@') + BoardShell::boardIp();
    const QStringList options{QStringLiteral("-o"), QStringLiteral("StrictHostKeyChecking=no"),
                              QStringLiteral("-o"), QStringLiteral("UserKnownHostsFile=/dev/null"),
                              QStringLiteral("-o"), QStringLiteral("LogLevel=ERROR")};
    const QStringList pass{QStringLiteral("-p"), BoardShell::boardPassword()};
    QElapsedTimer clock;
    clock.start();
    if (!runTool(QStringLiteral("sshpass"),
                 pass + QStringList{QStringLiteral("scp")} + options
                     + QStringList{jsonPath, scriptPath, target + QStringLiteral(":/usr/local/bin/zentak/")}))
        return -1;
    if (!runTool(QStringLiteral("sshpass"), pass + QStringList{QStringLiteral("ssh")} + options
                                                + QStringList{target, QStringLiteral("chmod +x /usr/local/bin/zentak/network_setup.sh")}))
        return -1;
    if (!runTool(QStringLiteral("sshpass"), pass + QStringList{QStringLiteral("ssh")} + options
                                                + QStringList{target, QStringLiteral("bash /usr/local/bin/zentak/network_setup.sh")}))
        return -1;
    return clock.elapsed();
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

} // namespace

int main(int argc, char **argv)
{
    // The progress dialog needs a platform; the benchmark needs no screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!BoardShell::available()) {
        std::fprintf(stderr, "bench_configure: skipped: %s\n", BoardShell::unavailableReason());
        return SkipStatus;
    }

    KelvaronSettings *settings = KelvaronSettings::instance();
    // The whole script as the tool uploads it: the board's /proc/irq is a fake.
    settings->isConfigIRQBinding = true;
    // With autostart on, a successful configure shows no box of its own.
    settings->isConfigAutoStart = true;
    settings->sshPort = static_cast<std::uint32_t>(BoardShell::boardPort());
    settings->sshUser = BoardShell::boardUser();
    settings->sshPassword = BoardShell::boardPassword();

    SwitchConfig bench;
    if (!settings->loadSwitchConfigFile(QStringLiteral(KELVARON_REFERENCE_BENCH), bench)) {
        std::fprintf(stderr, "bench_configure: cannot read %s\n", KELVARON_REFERENCE_BENCH);
        return 1;
    }
    QTemporaryDir tmp;
    const QString jsonPath = tmp.filePath(QStringLiteral("network_setup.json"));
    const QString scriptPath = tmp.filePath(QStringLiteral("network_setup.sh"));
    if (!tmp.isValid() || !writeFile(jsonPath, SwitchConfigJson::toText(bench))
        || !writeFile(scriptPath, NetworkScriptGenerator().generateNetworkScript(bench, true).toUtf8()))
        return 1;

    // A failure box would otherwise wait for a user.
    ModalAnswer answer;
    QVector<qint64> tool;
    QVector<qint64> openSsh;
    for (int i = 0; i < Runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        bool ok = false;
        {
            KelvaronDUTConfig config;
            ok = config.configureNetwork(bench);
        }
        if (!ok) {
            std::fprintf(stderr, "bench_configure: configure run failed\n");
            return 1;
        }
        tool << clock.elapsed();

        const qint64 reference = openSshRun(jsonPath, scriptPath);
        if (reference < 0)
            return 1;
        openSsh << reference;
    }

    const qint64 toolMs = median(tool);
    const qint64 openSshMs = median(openSsh);
    std::printf("configure_run_wall %lld ms\n", static_cast<long long>(toolMs));
    std::printf("openssh_same_work_wall %lld ms\n", static_cast<long long>(openSshMs));
    std::printf("configure_vs_openssh_ratio %.2f x\n", double(toolMs) / double(openSshMs));
    return 0;
}
