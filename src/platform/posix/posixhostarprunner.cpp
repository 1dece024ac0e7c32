/*
 * Runs the host ARP job on Linux and reads the table back. The default constructor sets runAsRoot
 * from the effective user id; the Options constructor lets the caller supply the programs.
 * runElevated starts the shell on the job script, directly when running as root and through the
 * elevator otherwise, and maps the outcome to an ElevatedRunResult. readArpTable runs the ip
 * program and filters its output through NeighbourTable.
 */
#include "posixhostarprunner.h"

#include "neighbourtable.h"

#include <QProcess>

#include <unistd.h>

namespace {

// pkexec's own statuses for "the user dismissed the prompt" and "not
// authorised / no agent to ask": both mean the rights were not granted.
constexpr int PkexecDismissed = 126;
constexpr int PkexecNotAuthorised = 127;

} // namespace

std::unique_ptr<HostArpRunner> HostArpRunner::createDefault()
{
    return std::make_unique<PosixHostArpRunner>();
}

PosixHostArpRunner::PosixHostArpRunner()
{
    m_options.runAsRoot = ::geteuid() == 0;
}

PosixHostArpRunner::PosixHostArpRunner(Options options) : m_options(std::move(options)) {}

QString PosixHostArpRunner::elevationName() const
{
    return QStringLiteral("pkexec");
}

QString PosixHostArpRunner::jobFileName() const
{
    return QStringLiteral("kelvaron_arp_config.sh");
}

// batchText, the Windows batch, is ignored; the script is built from entries alone.
QByteArray PosixHostArpRunner::jobContent(const QString &, const QVector<HostArpEntry> &entries) const
{
    return NeighbourTable::buildPinScript(entries);
}

ElevatedRunResult PosixHostArpRunner::runElevated(const QString &jobPath, int timeoutMs)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (m_options.runAsRoot)
        process.start(m_options.shell, {jobPath});
    else
        process.start(m_options.elevator, {m_options.shell, jobPath});

    ElevatedRunResult result;
    // timeoutMs applies to starting and to finishing separately, so a run can take almost twice
    // that long.
    if (!process.waitForStarted(timeoutMs)) {
        result.status = ElevatedRunResult::StartFailed;
        result.code = static_cast<int>(process.error());
        return result;
    }
    if (!process.waitForFinished(timeoutMs)) {
        // After kill, the wait of up to 5 s gives the child time to be reaped before QProcess is
        // destroyed.
        process.kill();
        process.waitForFinished(5000);
        result.status = ElevatedRunResult::TimedOut;
        return result;
    }
    // A crash or kill counts as a failure with code -1.
    if (process.exitStatus() != QProcess::NormalExit) {
        result.status = ElevatedRunResult::Failed;
        result.code = -1;
        return result;
    }
    result.code = process.exitCode();
    // Exit codes 126 and 127 mean Declined only when pkexec was used; when running as root they
    // are the shell's own exit codes. The script itself exits only with 0 or 1.
    if (!m_options.runAsRoot && (result.code == PkexecDismissed || result.code == PkexecNotAuthorised))
        result.status = ElevatedRunResult::Declined;
    else
        result.status = result.code == 0 ? ElevatedRunResult::Succeeded : ElevatedRunResult::Failed;
    return result;
}

bool PosixHostArpRunner::readArpTable(QString *table, int timeoutMs)
{
    QProcess process;
    process.start(m_options.ipProgram, {QStringLiteral("neigh"), QStringLiteral("show")});
    // A start or finish timeout counts as an unreadable table, and *table is left unchanged.
    if (!process.waitForStarted(timeoutMs) || !process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
        return false;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return false;
    *table = NeighbourTable::permanentEntriesAsArpText(QString::fromUtf8(process.readAllStandardOutput()));
    return true;
}
