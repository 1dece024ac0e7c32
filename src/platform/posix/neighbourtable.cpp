/*
 * Does the text work for pinning host neighbour entries on POSIX. buildPinScript checks each entry
 * with isPlainIpv4 and isPlainMac and writes a bash script with one pin call per accepted entry.
 * permanentEntriesAsArpText turns "ip neigh show" output into the "arp -a" style lines that the
 * Windows path also produces.
 */
#include "neighbourtable.h"

#include <QRegularExpression>
#include <QStringList>

namespace NeighbourTable {

bool isPlainIpv4(const QString &text)
{
    // Each octet must be 0-255: for example, "256" fails all three alternatives, while "001" is
    // accepted.
    static const QRegularExpression re(QStringLiteral(
        "^((25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\\.){3}(25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)$"));
    return re.match(text).hasMatch();
}

bool isPlainMac(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^([0-9A-Fa-f]{2}[:-]){5}([0-9A-Fa-f]{2})$"));
    return re.match(text).hasMatch();
}

QByteArray buildPinScript(const QVector<HostArpEntry> &entries)
{
    // pin takes the word after "dev" in the "ip route get" output as the interface. If the address
    // has no route, pin returns 1 without touching the table.
    QStringList lines{
        QStringLiteral("#!/bin/bash"),
        QStringLiteral("# Pins the DUT veth addresses in the host's neighbour table."),
        QStringLiteral("pin() {"),
        QStringLiteral("    local dev"),
        QStringLiteral("    dev=$(ip route get \"$1\" 2>/dev/null | awk '{for (i = 1; i < NF; i++) "
                       "if ($i == \"dev\") { print $(i + 1); exit }}')"),
        QStringLiteral("    [ -n \"$dev\" ] || return 1"),
        QStringLiteral("    ip neigh replace \"$1\" lladdr \"$2\" dev \"$dev\" nud permanent"),
        QStringLiteral("}"),
    };
    for (const HostArpEntry &e : entries) {
        if (!isPlainIpv4(e.ip) || !isPlainMac(e.mac))
            continue;
        QString mac = e.mac;
        mac.replace(QLatin1Char('-'), QLatin1Char(':'));
        // The script stops at the first entry it cannot pin, so the exit code shows whether every
        // entry was pinned.
        lines << QStringLiteral("pin %1 %2 >/dev/null 2>&1 || exit 1").arg(e.ip, mac);
    }
    lines << QStringLiteral("exit 0");
    return (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
}

QString permanentEntriesAsArpText(const QString &ipNeighOutput)
{
    QStringList out;
    const QStringList lines = ipNeighOutput.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QStringList fields = line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        // Only lines that carry the PERMANENT state are kept; the first field is taken as the
        // address.
        if (fields.size() < 2 || !fields.contains(QStringLiteral("PERMANENT")))
            continue;
        const int at = fields.indexOf(QStringLiteral("lladdr"));
        if (at < 0 || at + 1 >= fields.size())
            continue;
        QString mac = fields.at(at + 1);
        mac.replace(QLatin1Char(':'), QLatin1Char('-'));
        out << QStringLiteral("  %1  %2  static").arg(fields.first(), mac);
    }
    return out.join(QLatin1Char('\n'));
}

} // namespace NeighbourTable
