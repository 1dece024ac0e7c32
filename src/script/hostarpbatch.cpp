/*
 * Turns the veth MAC table and every DUT's routes into Windows batch lines: first every route's
 * vethIP entry is deleted, then it is pinned again with arp -s for DUTs whose MAC is known.
 */
#include "hostarpbatch.h"

#include "klog.h"
#include "scripttext.h"

#include <QStringList>

using ScriptText::fill;

QString buildArpBatch(const QMap<QString, QString> &vethMacTable, const SwitchConfig &config)
{
    if (vethMacTable.isEmpty()) {
        klog::error("Could not retrieve generated veth-dut MACs.");
        return QString();
    }

    QStringList lines{QStringLiteral("@echo off"), QStringLiteral("REM 静默配置ARP条目 - 不显示输出"),
                      QString()};
    // Deletion covers every DUT's routes, even those whose MAC is missing below, and its errors
    // are ignored.
    for (const DutConfig &dut : config.duts) {
        for (const RouteEntry &r : dut.route)
            lines << fill("arp -d %1 >nul 2>&1", {r.vethIP});
    }

    int counted = 0;
    for (const DutConfig &dut : config.duts) {
        const QString mac = vethMacTable.value(dut.vethInterface);
        if (mac.isEmpty())
            continue;
        // aa:bb:cc:dd:ee:ff becomes aa-bb-cc-dd-ee-ff, the form arp -s takes on Windows.
        const QString windowsMac = QString(mac).replace(QLatin1Char(':'), QLatin1Char('-'));
        for (const RouteEntry &r : dut.route) {
            lines << fill("arp -s %1 %2 >nul 2>&1", {r.vethIP, windowsMac});
            // The batch ends with exit code 1 at the first failed pin.
            lines << QStringLiteral("if errorlevel 1 exit /b 1");
            ++counted;
        }
    }
    if (counted == 0)
        return QString();

    lines << QStringLiteral("exit /b 0");
    return lines.join(QLatin1String("\r\n"));
}
