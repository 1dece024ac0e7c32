#include "boardshell.h"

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
    if (netns == QLatin1String("pc"))
        process.start(QStringLiteral("bash"), {QStringLiteral("-c"), command});
    else
        process.start(QStringLiteral("ip"),
                      {QStringLiteral("netns"), QStringLiteral("exec"), netns, QStringLiteral("bash"),
                       QStringLiteral("-c"), command});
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
