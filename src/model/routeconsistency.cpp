/*
 * Keeps each DUT's routes consistent with the IP lists they name. A route is dropped when one of
 * its IPs is deleted, rewritten when an IP is renamed, and removed with a reason line when any of
 * its four IPs no longer exists. A pointer to the RouteEntry member for each list kind lets one
 * loop serve every kind. The two text helpers build the information box that the route check
 * shows.
 */
#include "routeconsistency.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

QString tr(const char *text)
{
    // Namespace functions have no QObject::tr, so the translation context is given here by name.
    return QCoreApplication::translate("RouteConsistency", text);
}

// The route field that holds IPs of the given list kind; null for kinds
// without one.
QString RouteEntry::*fieldFor(KelvaronDUTType type)
{
    switch (type) {
    case PC: return &RouteEntry::pcIP;
    case VETH: return &RouteEntry::vethIP;
    case ETH: return &RouteEntry::ethIP;
    case PRODUCT: return &RouteEntry::productIP;
    default: return nullptr;
    }
}

bool isDutIndex(int dutIndex)
{
    return dutIndex >= 0 && dutIndex < DUT_COUNT;
}

DutConfig &dutAt(SwitchConfig &config, int dutIndex)
{
    // Every caller passes either an index checked by isDutIndex or one taken from a 0 …
    // DUT_COUNT-1 loop.
    return config.duts[static_cast<std::size_t>(dutIndex)];
}

// Why a route cannot stay, or an empty string when all four IPs exist.
// The host IP is checked first, so it is the reason reported when several
// are missing.
QString invalidReason(const RouteEntry &route, const IpList &pc, const DutConfig &dut)
{
    if (!pc.contains(route.pcIP))
        return tr("PC IP '%1' 不存在").arg(route.pcIP);
    if (!dut.veth.contains(route.vethIP))
        return tr("VETH IP '%1' 不存在").arg(route.vethIP);
    if (!dut.eth.contains(route.ethIP))
        return tr("ETH IP '%1' 不存在").arg(route.ethIP);
    if (!dut.product.contains(route.productIP))
        return tr("产品 IP '%1' 不存在").arg(route.productIP);
    return QString();
}

} // namespace

void deleteRoutesUsingIps(SwitchConfig &config, KelvaronDUTType type, int dutIndex,
                          const QSet<QString> &ips)
{
    QString RouteEntry::*field = fieldFor(type);
    // ROUTE maps to no field, so it changes nothing, and neither does an empty set.
    if (ips.isEmpty() || !field)
        return;
    const auto uses = [&](const RouteEntry &route) { return ips.contains(route.*field); };
    for (int i = 0; i < DUT_COUNT; ++i) {
        // A negative index means every DUT. Any other index limits the loop to that one DUT, so an
        // index past the last DUT matches none.
        if (dutIndex >= 0 && dutIndex != i)
            continue;
        QVector<RouteEntry> &routes = dutAt(config, i).route;
        routes.erase(std::remove_if(routes.begin(), routes.end(), uses), routes.end());
    }
}

void renameRouteIps(SwitchConfig &config, KelvaronDUTType type, int dutIndex,
                    const QMap<QString, QString> &renames)
{
    QString RouteEntry::*field = fieldFor(type);
    if (renames.isEmpty() || !field)
        return;
    for (int i = 0; i < DUT_COUNT; ++i) {
        // Here any index outside 0 … DUT_COUNT-1 means every DUT. Each IP is looked up only once:
        // with A→B and B→C, a route naming A ends up with B, not C.
        if (isDutIndex(dutIndex) && dutIndex != i)
            continue;
        for (RouteEntry &route : dutAt(config, i).route) {
            const auto it = renames.constFind(route.*field);
            if (it != renames.constEnd())
                route.*field = it.value();
        }
    }
}

QStringList removeInvalidDutRoutes(int dutIndex, SwitchConfig &config)
{
    if (!isDutIndex(dutIndex))
        return {};
    DutConfig &dut = dutAt(config, dutIndex);
    if (dut.route.isEmpty())
        return {};

    QVector<RouteEntry> kept;
    QStringList removed;
    for (const RouteEntry &route : qAsConst(dut.route)) {
        const QString reason = invalidReason(route, config.pc, dut);
        if (reason.isEmpty()) {
            kept.append(route);
            continue;
        }
        // Each line reads like a->b->c->d, followed by the reason in parentheses.
        removed << QStringLiteral("%1->%2->%3->%4")
                           .arg(route.pcIP, route.vethIP, route.ethIP, route.productIP)
                       + QStringLiteral(" (") + reason + QLatin1Char(')');
    }
    // When nothing is invalid, the routes and the enable flag are left exactly as they were.
    if (removed.isEmpty())
        return {};

    dut.route = kept;
    // A DUT left with no routes has routing switched off.
    if (kept.isEmpty())
        dut.isEnableRoute = false;
    return removed;
}

QStringList removeInvalidRoutes(SwitchConfig &config, KelvaronDUTType type, int dutIndex)
{
    QStringList collected;
    // PC addresses are shared by every DUT, so a PC edit checks all DUT_COUNT of them, with lines
    // labelled DUT1 upward. Other kinds check only dutIndex, and an invalid index returns nothing.
    if (type == PC) {
        for (int i = 0; i < DUT_COUNT; ++i) {
            const QStringList lines = removeInvalidDutRoutes(i, config);
            for (const QString &line : lines)
                collected << QStringLiteral("DUT%1: %2").arg(QString::number(i + 1), line);
        }
    } else if (isDutIndex(dutIndex)) {
        collected = removeInvalidDutRoutes(dutIndex, config);
    }
    return collected;
}

QString removedRoutesTitle()
{
    return tr("路由表更新");
}

QString removedRoutesText(const QStringList &lines)
{
    // One arg() call for both values, so a '%' inside an IP string is never
    // taken for a placeholder.
    return tr("已删除 %1 条无效路由:\n\n%2")
        .arg(QString::number(lines.size()), lines.join(QLatin1Char('\n')));
}
