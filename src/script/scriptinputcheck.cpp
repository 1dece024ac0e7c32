/*
 * Checks test bench values before they reach a generated script. The two address predicates test
 * single strings. The two list builders walk every DUT of a SwitchConfig with a Finder, which
 * appends one labelled, escaped line per failing value. unsafeScriptValues covers addresses and
 * macsLeftOut covers the MACs the generator drops; both return an empty list when nothing fails.
 */
#include "scriptinputcheck.h"

#include "networkscriptgenerator.h"
#include "scripttext.h"

#include <QRegularExpression>

using ScriptText::fill;

namespace {

// Makes a hostile value printable on one line: \n, \r, \t and other control
// characters are written as escapes.
QString shown(const QString &value)
{
    // Example: ESC (0x1b) becomes \x1b and DEL becomes \x7f, so a finding never breaks across
    // lines.
    QString out;
    for (const QChar c : value) {
        if (c == QLatin1Char('\n'))
            out += QLatin1String("\\n");
        else if (c == QLatin1Char('\r'))
            out += QLatin1String("\\r");
        else if (c == QLatin1Char('\t'))
            out += QLatin1String("\\t");
        else if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

// Collects findings in order; each check adds at most one line, in the form where: value.
struct Finder {
    QStringList found;

    void ip(const QString &where, const QString &value)
    {
        if (!isValidIpv4(value))
            found << where + QLatin1String(": ") + shown(value);
    }
    void mac(const QString &where, const QString &value)
    {
        if (!NetworkScriptGenerator::isValidMac(value))
            found << where + QLatin1String(": ") + shown(value);
    }
    // Only the keys of the list are checked as addresses; the values are not looked at here.
    void list(const QString &where, const IpList &l)
    {
        for (auto it = l.constBegin(); it != l.constEnd(); ++it)
            ip(where, it.key());
    }
};

} // namespace

bool isMisreadNumericAddress(const QString &address)
{
    static const QRegularExpression numeric(QRegularExpression::anchoredPattern(QStringLiteral(
        "(0[xX][0-9a-fA-F]*|[0-9]+)(\\.(0[xX][0-9a-fA-F]*|[0-9]+)){0,3}\\.?")));
    return numeric.match(address).hasMatch() && !isValidIpv4(address);
}

bool isValidIpv4(const QString &address)
{
    // The pattern still admits octets such as 010 or 00; the loop below rejects them.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral(
        "((25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\\.){3}(25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)")));
    if (!pattern.match(address).hasMatch())
        return false;
    // A lone 0 passes, while 010 has more than one character and a leading zero and fails.
    for (const QStringRef &octet : address.splitRef(QLatin1Char('.'))) {
        if (octet.size() > 1 && octet.at(0) == QLatin1Char('0'))
            return false;
    }
    return true;
}

QStringList unsafeScriptValues(const SwitchConfig &config)
{
    Finder f;
    f.list(QStringLiteral("host"), config.pc);
    for (int i = 0; i < DUT_COUNT; ++i) {
        const DutConfig &d = config.duts[static_cast<std::size_t>(i)];
        const QString dut = QStringLiteral("DUT") + QString::number(i + 1);
        f.list(dut + QLatin1String(" veth"), d.veth);
        f.list(dut + QLatin1String(" eth"), d.eth);
        f.list(dut + QLatin1String(" product"), d.product);
        for (int k = 0; k < d.route.size(); ++k) {
            const RouteEntry &r = d.route.at(k);
            // Labels read e.g. DUT2 route 1 pcIP; k + 1 makes the route numbers one-based.
            const QString route = fill("%1 route %2 ", {dut, QString::number(k + 1)});
            f.ip(route + QLatin1String("pcIP"), r.pcIP);
            f.ip(route + QLatin1String("vethIP"), r.vethIP);
            f.ip(route + QLatin1String("ethIP"), r.ethIP);
            f.ip(route + QLatin1String("productIP"), r.productIP);
        }
        for (auto it = d.staticArp.constBegin(); it != d.staticArp.constEnd(); ++it) {
            // An empty static ARP key is skipped, not reported.
            if (!it.key().isEmpty())
                f.ip(dut + QLatin1String(" static ARP IP"), it.key());
        }
    }
    return f.found;
}

QStringList macsLeftOut(const SwitchConfig &config)
{
    Finder f;
    for (int i = 0; i < DUT_COUNT; ++i) {
        const DutConfig &d = config.duts[static_cast<std::size_t>(i)];
        const QString dut = QStringLiteral("DUT") + QString::number(i + 1);
        if (!d.ethMAC.isEmpty())
            f.mac(dut + QLatin1String(" ethMAC"), d.ethMAC);
        // An entry without an IP is left out whatever its MAC.
        for (auto it = d.staticArp.constBegin(); it != d.staticArp.constEnd(); ++it) {
            if (!it.key().isEmpty() && !it.value().isEmpty())
                f.mac(fill("%1 static ARP MAC of %2", {dut, shown(it.key())}), it.value());
        }
    }
    return f.found;
}
