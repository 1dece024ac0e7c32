#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

#include <memory>

// One static neighbour entry for the host: an IPv4 address and the MAC it is
// pinned to (lower-case, colon-separated, as the script generator derives it).
struct HostArpEntry {
    QString ip;
    QString mac;

    bool operator==(const HostArpEntry &o) const { return ip == o.ip && mac == o.mac; }
};

// How a run with administrator rights ended.
struct ElevatedRunResult {
    enum Status {
        Succeeded,       // the job ran and exited with 0
        Failed,          // the job ran and exited with code
        Declined,        // the user refused the elevation prompt
        StartFailed,     // the elevated process could not be started; code is the OS error
        TimedOut,        // killed after the time limit
    };
    Status status = StartFailed;
    int code = 0;
};

// The host side of the ARP step: the one place where the tool changes the
// PC's own network and needs administrator rights. The workflow above decides
// which entries to pin and logs every outcome; a runner only does the OS work
// and reports what happened. Blocking; GUI thread; no logging.
class HostArpRunner
{
public:
    virtual ~HostArpRunner() = default;

    // What asks the user for administrator rights, as the log names it:
    // "UAC" on Windows, "pkexec" on POSIX.
    virtual QString elevationName() const = 0;

    // Name of the job file the runner executes, placed in the temp folder.
    virtual QString jobFileName() const = 0;

    // The job file's bytes. batchText is the Windows batch of the same
    // entries (its runner writes that); entries are the pairs to pin. Pairs
    // whose address or MAC is not plain IPv4/MAC syntax never reach the file.
    virtual QByteArray jobContent(const QString &batchText, const QVector<HostArpEntry> &entries) const = 0;

    // Runs the job file with administrator rights and waits at most timeoutMs.
    virtual ElevatedRunResult runElevated(const QString &jobPath, int timeoutMs) = 0;

    // Reads the host's static ARP entries as text with one entry per line,
    // the address first and the MAC (hyphen-separated) second, the layout of
    // "arp -a". False when the table could not be read within timeoutMs.
    virtual bool readArpTable(QString *table, int timeoutMs) = 0;

    // The runner of the platform this build targets.
    static std::unique_ptr<HostArpRunner> createDefault();
};
