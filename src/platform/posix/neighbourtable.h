#pragma once

#include "hostarprunner.h"

#include <QByteArray>
#include <QString>
#include <QVector>

// Pure text work of the POSIX host ARP runner: the job script that pins the
// entries with iproute2 and the reading of "ip neigh show" output. No I/O.
namespace NeighbourTable {

// Dotted-quad IPv4 and six hex pairs separated by ':' or '-', over the whole
// text: the only shapes allowed into the job script.
bool isPlainIpv4(const QString &text);
bool isPlainMac(const QString &text);

// A bash script that pins every entry as a permanent neighbour on the
// interface that routes to its address, and exits 1 at the first entry it
// cannot pin (0 when all were pinned). Entries that fail isPlainIpv4 or
// isPlainMac are left out.
QByteArray buildPinScript(const QVector<HostArpEntry> &entries);

// The permanent entries of an "ip neigh show" listing as "arp -a" lines:
// address, MAC with hyphens (case kept), "static". Entries without a link
// address and entries the kernel learnt by itself are dropped, so a MAC that
// answered ARP on its own never counts as pinned.
QString permanentEntriesAsArpText(const QString &ipNeighOutput);

} // namespace NeighbourTable
