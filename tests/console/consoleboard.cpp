/*
 * Brings the board into the state the console tests expect, and counts processes on it. prepare
 * loads the reference bench and refuses it unless it targets BoardShell's board address. It then
 * resets the board, addresses the host and products, writes the bench's generated setup script to
 * a temporary directory and runs that script in the board namespace.
 */
#include "consoleboard.h"

#include "boardshell.h"
#include "e2esupport.h"
#include "networkscriptgenerator.h"

#include <QFile>
#include <QTemporaryDir>

namespace ConsoleBoard {

bool prepare(SwitchConfig *bench, QString *why)
{
    E2e::useBoardSettings(false);
    *bench = E2e::loadBench(QStringLiteral("reference_bench.json"));
    if (bench->ip != BoardShell::boardIp()) {
        *why = QStringLiteral("the reference bench does not point at the board");
        return false;
    }
    if (!E2e::resetBoard(why) || !E2e::addressHostAndProducts(*bench, why))
        return false;
    // The script file goes away with dir when prepare returns, so it is run within this scope.
    QTemporaryDir dir;
    QFile script(dir.filePath(QStringLiteral("network_setup.sh")));
    if (!script.open(QIODevice::WriteOnly)
        || script.write(NetworkScriptGenerator().generateNetworkScript(*bench, true).toUtf8()) < 0) {
        *why = QStringLiteral("cannot write the setup script");
        return false;
    }
    script.close();
    return E2e::boardRun(QStringLiteral("board"), QStringLiteral("bash '%1'").arg(script.fileName()), why, nullptr,
                         180000);
}

int processCount(const QString &pattern)
{
    // "[s]leep 30" matches "sleep 30" but not the shell that runs pgrep.
    const QString unmatchable = QStringLiteral("[%1]%2").arg(pattern.left(1), pattern.mid(1));
    const BoardShell::Result r =
        BoardShell::run(QStringLiteral("board"), QStringLiteral("pgrep -c -f -- '%1'").arg(unmatchable));
    // Only a failed start or a timeout gives -1. pgrep's own exit code is ignored and its printed
    // count is read.
    return r.exitCode < 0 ? -1 : QString::fromUtf8(r.out).trimmed().toInt();
}

} // namespace ConsoleBoard
