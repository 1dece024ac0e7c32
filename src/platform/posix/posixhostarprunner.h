#pragma once

#include "hostarprunner.h"

#include <QString>
#include <QStringList>

// Host ARP on Linux: the job is a bash script of "ip neigh replace … nud
// permanent" lines, run directly by root and through pkexec otherwise; the
// table is read back with "ip neigh show".
class PosixHostArpRunner : public HostArpRunner
{
public:
    struct Options {
        bool runAsRoot = false;
        // Program that asks for administrator rights and runs its arguments.
        QString elevator = QStringLiteral("pkexec");
        QString shell = QStringLiteral("/bin/bash");
        // Program and arguments that list the neighbour table.
        QString ipProgram = QStringLiteral("ip");
    };

    // Root is decided by the effective user id of the process.
    PosixHostArpRunner();
    explicit PosixHostArpRunner(Options options);

    QString elevationName() const override;
    QString jobFileName() const override;
    QByteArray jobContent(const QString &batchText, const QVector<HostArpEntry> &entries) const override;
    ElevatedRunResult runElevated(const QString &jobPath, int timeoutMs) override;
    bool readArpTable(QString *table, int timeoutMs) override;

private:
    Options m_options;
};
