#include "boardshell.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>

namespace BoardShell {
namespace {

QString env(const char *name, const char *fallback)
{
    const QString v = QProcessEnvironment::systemEnvironment().value(QString::fromLatin1(name));
    return v.isEmpty() ? QString::fromLatin1(fallback) : v;
}

} // namespace

bool available()
{
    return qgetenv("KELVARON_TEST_BOARD") == "1";
}

const char *unavailableReason()
{
    return "not running inside the test board (run it through tests/board/testboard.sh, as root)";
}

QString boardIp() { return env("BOARD_IP", "192.168.1.120"); }
QString boardUser() { return env("BOARD_USER", "root"); }
QString boardPassword() { return env("BOARD_PASSWORD", "quillet"); }
int boardPort() { return env("BOARD_SSH_PORT", "22").toInt(); }

Result run(const QString &netns, const QString &command, int timeoutMs)
{
    Result result;
    QProcess process;
    if (netns == QLatin1String("pc")) {
        process.start(QStringLiteral("bash"), {QStringLiteral("-c"), command});
    } else {
        // The board's own mount namespace is that of the sandbox's first
        // process, where sshd and every remote command run. Namespaces a
        // command adds there (as the setup script does over SSH) are seen by
        // all and outlive it; ours, a slave copy, would keep them to itself
        // and drop them when the command ends. The board's network namespace
        // is that process's too.
        QStringList args{QStringLiteral("--target"), QStringLiteral("1"), QStringLiteral("--mount"),
                         QStringLiteral("--wd=") + QDir::currentPath()};
        if (netns == QLatin1String("board"))
            args << QStringLiteral("--net") << QStringLiteral("--");
        else
            args << QStringLiteral("--") << QStringLiteral("ip") << QStringLiteral("netns") << QStringLiteral("exec")
                 << netns;
        args << QStringLiteral("bash") << QStringLiteral("-c") << command;
        process.start(QStringLiteral("nsenter"), args);
    }
    if (!process.waitForStarted(10000))
        return result;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
        result.out = process.readAllStandardOutput();
        result.err = process.readAllStandardError();
        return result;
    }
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

} // namespace BoardShell
