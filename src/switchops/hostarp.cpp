/*
 * Derives the (vethIP, MAC) pairs to pin from the DUT list and vethMacTable, writes a job file,
 * runs it elevated and reads the ARP table back to check each pair. A HostArpRunner supplies the
 * job file's name and content, the elevation and the table reading, so a caller can pass its own
 * runner instead of the one createDefault() makes. configureHostArp runs the steps in order
 * (build, write, run, delete, verify), and any step that fails ends the run with false.
 */
#include "hostarp.h"

#include "atomicwrite.h"
#include "hostarpbatch.h"
#include "klog.h"
#include "temppaths.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

namespace {

constexpr int ProcessTimeoutMs = 30000;

// Puts a colon MAC into the table's form, e.g. "AA:BB:CC:00:11:22" becomes "aa-bb-cc-00-11-22",
// which arpTableHasEntry compares with field two lower-cased.
QString windowsMac(const QString &mac)
{
    return QString(mac).replace(QLatin1Char(':'), QLatin1Char('-')).toLower();
}

} // namespace

QVector<HostArpEntry> hostArpEntries(const QMap<QString, QString> &vethMacTable, const SwitchConfig &config)
{
    QVector<HostArpEntry> entries;
    for (const DutConfig &dut : config.duts) {
        const QString mac = vethMacTable.value(dut.vethInterface);
        // A DUT whose veth has no MAC in the table adds no entries, so it is neither written nor
        // counted at verification.
        if (mac.isEmpty())
            continue;
        for (const RouteEntry &route : dut.route)
            entries.append({route.vethIP, mac});
    }
    return entries;
}

bool arpTableHasEntry(const QString &table, const QString &ip, const QString &want)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QString leading = ip + QLatin1Char(' ');
    const QString inner = QLatin1Char(' ') + ip + QLatin1Char(' ');
    const QStringList lines = table.split(QLatin1Char('\n'));
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (!line.startsWith(leading) && !line.contains(inner))
            continue;
        if (!line.contains(want, Qt::CaseInsensitive))
            continue;
        const QStringList fields = line.split(blanks, Qt::SkipEmptyParts);
        // A line only counts when ip is the first field and want is the second, so the MAC
        // standing in some other column does not count.
        if (fields.size() >= 2 && fields.at(0) == ip && fields.at(1).toLower() == want)
            return true;
    }
    return false;
}

bool runBatchElevated(const QString &batchPath, HostArpRunner &runner)
{
    klog::info("Requesting administrator privileges to execute ARP configuration...");
    const ElevatedRunResult result = runner.runElevated(batchPath, ProcessTimeoutMs);
    switch (result.status) {
    case ElevatedRunResult::Declined:
        klog::warning("User cancelled the {} elevation request.", klog::text(runner.elevationName()));
        return false;
    case ElevatedRunResult::StartFailed:
        klog::error("Failed to execute command as administrator. Error code: {}", result.code);
        return false;
    case ElevatedRunResult::TimedOut:
        klog::error("Administrator process timed out.");
        return false;
    case ElevatedRunResult::Failed:
        klog::error("ARP configuration failed with exit code: {}", result.code);
        return false;
    case ElevatedRunResult::Succeeded:
        break;
    }
    klog::info("ARP configuration executed successfully with administrator privileges.");
    return true;
}

// Counts every pair, duplicates included, so a vethIP listed by two routes is expected and found
// twice; any miss makes the result false.
bool verifyHostArp(const QMap<QString, QString> &vethMacTable, const SwitchConfig &config, HostArpRunner &runner)
{
    klog::info("Verifying ARP entries...");
    QString table;
    // When the table cannot be read at all, nothing is counted and the run is reported as not
    // verified.
    if (!runner.readArpTable(&table, ProcessTimeoutMs)) {
        klog::warning("Could not execute 'arp -a' to verify entries.");
        return false;
    }

    int expected = 0;
    int found = 0;
    for (const HostArpEntry &entry : hostArpEntries(vethMacTable, config)) {
        ++expected;
        const QString want = windowsMac(entry.mac);
        if (arpTableHasEntry(table, entry.ip, want)) {
            klog::info("Verified ARP entry: {} -> {}", klog::text(entry.ip), klog::text(want));
            ++found;
        } else {
            klog::warning("ARP entry not found: {} (expected MAC: {})", klog::text(entry.ip), klog::text(want));
        }
    }
    klog::info("ARP verification complete: {}/{} entries found", found, expected);
    return found == expected;
}

bool configureHostArp(const QMap<QString, QString> &vethMacTable, const SwitchConfig &config)
{
    const std::unique_ptr<HostArpRunner> runner = HostArpRunner::createDefault();
    return configureHostArp(vethMacTable, config, *runner);
}

bool configureHostArp(const QMap<QString, QString> &vethMacTable, const SwitchConfig &config,
                      HostArpRunner &runner)
{
    klog::info("Starting host network configuration...");
    const QString batch = buildArpBatch(vethMacTable, config);
    // An empty batch means there is nothing to pin, so no file is written and no elevation is
    // asked for.
    if (batch.isEmpty()) {
        klog::info("No ARP entries to configure.");
        return true;
    }

    const QString path = Platform::tempFilePath(runner.jobFileName());
    if (!Common::Utils::writeFileAtomically(path, runner.jobContent(batch, hostArpEntries(vethMacTable, config)))) {
        klog::error("Failed to create batch file: {}", klog::text(path));
        return false;
    }
    klog::info("Created batch file: {}", klog::text(path));

    const bool ran = runBatchElevated(path, runner);
    // The job file is deleted whether or not it ran; verification follows only when the elevated
    // run succeeded.
    QFile::remove(path);
    if (!ran) {
        klog::error("Failed to execute ARP configuration with administrator privileges.");
        return false;
    }
    if (verifyHostArp(vethMacTable, config, runner)) {
        klog::info("Host network configuration completed successfully.");
        return true;
    }
    klog::warning("Some ARP entries may not have been added successfully.");
    return false;
}
