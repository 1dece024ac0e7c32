#pragma once

#include "hostarprunner.h"
#include "switchconfig.h"

#include <QMap>
#include <QString>
#include <QVector>

// Pinning the host PC's ARP entries for the DUTs' veth addresses after a
// configure run. The MACs come from the script generator's vethMacTable, so
// the board is not asked. Each function logs its own outcome; none shows a
// box. All block the calling (GUI) thread for up to 30 s per process wait.

// Writes the job file to the temporary folder, runs it with administrator
// rights, deletes it and verifies the table. True when the entries were
// written and verified, or when there was nothing to write.
bool configureHostArp(const QMap<QString, QString> &vethMacTable, const SwitchConfig &config);
bool configureHostArp(const QMap<QString, QString> &vethMacTable, const SwitchConfig &config,
                      HostArpRunner &runner);

// Runs the job file elevated; false when it could not run, was declined,
// timed out or exited with a status other than 0.
bool runBatchElevated(const QString &batchPath, HostArpRunner &runner);

// Reads the host's ARP table and checks that every route's vethIP of every
// DUT with a known MAC stands there with that MAC.
bool verifyHostArp(const QMap<QString, QString> &vethMacTable, const SwitchConfig &config, HostArpRunner &runner);

// The (vethIP, MAC) pairs to pin: DUTs 1..6, routes in list order, DUTs
// without a MAC in the table left out; a vethIP shared by two routes appears
// twice.
QVector<HostArpEntry> hostArpEntries(const QMap<QString, QString> &vethMacTable, const SwitchConfig &config);

// Whether an "arp -a" style table lists ip with MAC want (hyphens, lower
// case) as its first two fields. A line is looked at only when ip stands in
// it as a whole word, so 192.168.10.1 is not found in a 192.168.10.10 line.
bool arpTableHasEntry(const QString &table, const QString &ip, const QString &want);
