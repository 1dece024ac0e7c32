/*
 * Turns one list of a switch configuration into rich text for a tool tip. The host and product
 * lists give one escaped address per line. VETH and ETH lists give a bold header row and then IP
 * and VLAN ID columns. The route list gives its enable flag and then four address columns. Each
 * row is wrapped in an indent div and passed with a title to UiUtils::formatToHtml.
 */
#include "configsummary.h"

#include "uiutils.h"

#include <QCoreApplication>
#include <QStringList>

namespace {

QString tr(const char *text)
{
    // Free functions have no QObject::tr, so this local tr translates under the "ConfigSummary"
    // context.
    return QCoreApplication::translate("ConfigSummary", text);
}

// Left-aligned in a column of width characters; longer values are not cut.
// Padding happens before escaping so the column counts what the user sees.
QString cell(const QString &value, int width)
{
    // cell("a<b", 5) pads to "a<b" plus two spaces and only then escapes, giving "a&lt;b" plus two
    // spaces, so the padding counts the three visible characters and not six.
    return value.leftJustified(width, QLatin1Char(' ')).toHtmlEscaped();
}

QString line(const QString &content)
{
    return QStringLiteral("<div class='indent'>") + content + QStringLiteral("</div>");
}

QStringList addressLines(const IpList &list)
{
    QStringList lines;
    // Only the keys are shown; each key's value is ignored for these lists.
    for (auto it = list.cbegin(); it != list.cend(); ++it)
        lines << line(it.key().toHtmlEscaped());
    return lines;
}

QStringList vlanLines(const IpList &list)
{
    QStringList lines;
    // An empty list gives no lines at all, not even the header row.
    if (list.isEmpty())
        return lines;
    lines << line(QStringLiteral("<b>     ") + cell(QStringLiteral("IP"), 15) + QLatin1Char(' ')
                  + cell(QStringLiteral("VLAN ID"), 20) + QStringLiteral("</b>"));
    for (auto it = list.cbegin(); it != list.cend(); ++it)
        lines << line(cell(it.key(), 20) + QLatin1Char(' ')
                      + cell(QString::number(it.value().vlanID), 20));
    return lines;
}

QStringList routeLines(const DutConfig &dut)
{
    QStringList lines;
    lines << QStringLiteral("<div class='indent'><b>路由是否启用：<span class='highlight'>")
                 + (dut.isEnableRoute ? tr("是") : tr("否")) + QStringLiteral("</b></span></div>");
    if (dut.route.isEmpty())
        return lines;
    lines << line(QStringLiteral("<b>      ") + cell(tr("主机"), 15) + QLatin1Char(' ')
                  + cell(QStringLiteral("VETH"), 15) + QLatin1Char(' ') + cell(QStringLiteral("ETH"), 15)
                  + QLatin1Char(' ') + cell(tr("产品"), 15) + QStringLiteral("</b>"));
    for (const RouteEntry &route : dut.route)
        lines << line(cell(route.pcIP, 15) + QLatin1Char(' ') + cell(route.vethIP, 15) + QLatin1Char(' ')
                      + cell(route.ethIP, 15) + QLatin1Char(' ') + cell(route.productIP, 15));
    return lines;
}

} // namespace

QString configSummaryHtml(int dutIndex, const SwitchConfig &config, KelvaronDUTType type)
{
    // The host list is tested before the index check because its lines never use dutIndex.
    if (type == PC)
        return Common::UiUtils::formatToHtml(tr("配置主机IP"), addressLines(config.pc));
    // The range test relies on PC..PRODUCT being the ordered enum span, and it checks dutIndex
    // before duts is indexed; dutIndex == DUT_COUNT returns an empty string.
    if (type < PC || type > PRODUCT || dutIndex < 0 || dutIndex >= DUT_COUNT)
        return QString();

    const DutConfig &dut = config.duts[static_cast<std::size_t>(dutIndex)];
    switch (type) {
    case VETH:
        return Common::UiUtils::formatToHtml(tr("配置交换机虚拟网卡IP"), vlanLines(dut.veth));
    case ROUTE:
        return Common::UiUtils::formatToHtml(tr("配置路由"), routeLines(dut));
    case ETH:
        return Common::UiUtils::formatToHtml(tr("配置交换机物理网卡IP"), vlanLines(dut.eth));
    case PRODUCT:
        return Common::UiUtils::formatToHtml(tr("配置产品"), addressLines(dut.product));
    // PC has already returned above; this case only completes the switch over the enum.
    case PC:
        break;
    }
    return QString();
}
