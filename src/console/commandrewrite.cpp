/*
 * Turns a typed console command into what the board runs: classifyConsoleCommand picks ping, iperf
 * or neither from the first token, the matching rewriter adds its options, and intoNamespace puts
 * the result under ip netns exec for the DUT's namespace. Rewritten ping and iperf3 commands come
 * back rejoined with single spaces; other commands keep their spacing.
 */
#include "commandrewrite.h"

#include "klog.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

const QString NetnsExec = QStringLiteral("ip netns exec");

QStringList tokens(const QString &command)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // SkipEmptyParts drops the empty tokens that leading, trailing or repeated blanks would leave.
    return command.split(blanks, Qt::SkipEmptyParts);
}

// iputils ping options that take their value as the next token. "-O" must
// not land between such an option and its value ("ping -c -O 3 host" is
// refused by ping), so the value is skipped with its option.
bool pingOptionTakesValue(const QString &token)
{
    static const QString withValue = QStringLiteral("cefiIlmMpQsStTwW");
    return token.size() == 2 && token.at(0) == QLatin1Char('-') && withValue.contains(token.at(1));
}

QString rewritePing(const QString &command)
{
    QStringList parts = tokens(command);
    // An existing -O leaves the options alone; only the spacing changes.
    if (parts.contains(QStringLiteral("-O")))
        return parts.join(QLatin1Char(' '));
    int at = 1;
    // Walks past the options after "ping": "ping -c 3 host" skips "-c 3" to reach index 3, giving
    // "ping -c 3 -O host".
    while (at < parts.size() && parts.at(at).startsWith(QLatin1Char('-')))
        at += pingOptionTakesValue(parts.at(at)) ? 2 : 1;
    // qMin keeps the insert in range when a trailing option skips past the end, as "ping -c" gives
    // 3 with 2 tokens.
    parts.insert(qMin(at, parts.size()), QStringLiteral("-O"));
    return parts.join(QLatin1Char(' '));
}

QString rewriteIperf(int dutNumber, const QString &command)
{
    QStringList parts = tokens(command);
    const QString tool = parts.first().toLower();
    const QString cpu = QString::number(iperfCpuForDut(dutNumber));
    if (tool == QLatin1String("iperf3")) {
        // An existing -A with its value is left alone; a bare trailing -A gets the CPU appended,
        // so DUT 5 adds "-A 6".
        const int option = parts.indexOf(QStringLiteral("-A"));
        if (option < 0)
            parts << QStringLiteral("-A") << cpu;
        else if (option == parts.size() - 1)
            parts << cpu;
        return parts.join(QLatin1Char(' '));
    }
    // Tools that only start with "iperf", such as iperf2, fall through unchanged.
    if (tool == QLatin1String("iperf"))
        return QStringLiteral("taskset -c %1 %2").arg(cpu, command);
    return command;
}

QString intoNamespace(int dutNumber, const QString &command)
{
    const QString ns = dutNamespace(dutNumber);
    const QString prefix = QStringLiteral("%1 %2").arg(NetnsExec, ns);
    // Example: DUT 2 and "ping x" give "ip netns exec dut2 ping x".
    if (!command.startsWith(NetnsExec))
        return QStringLiteral("%1 %2").arg(prefix, command);

    static const QRegularExpression named(QStringLiteral("ip netns exec (\\w+)"));
    const QRegularExpressionMatch match = named.match(command);
    if (!match.hasMatch()) {
        klog::warning("Command invalid format");
        return command;
    }
    const QString given = match.captured(1);
    if (given == ns)
        return command;
    klog::warning("Command uses different namespace ({}), replacing with current namespace ({})", klog::text(given),
                  klog::text(ns));
    QString result = command;
    // QString::replace changes every occurrence of the old prefix, not only the leading one.
    result.replace(QStringLiteral("ip netns exec ") + given, prefix);
    return result;
}

} // namespace

ConsoleCommandClass classifyConsoleCommand(const QString &command)
{
    const QStringList parts = tokens(command.trimmed());
    if (parts.isEmpty())
        return ConsoleCommandClass::None;
    // Only the exact word "ping" matches; the iperf check is a prefix match.
    if (parts.first() == QLatin1String("ping"))
        return ConsoleCommandClass::Ping;
    if (parts.first().startsWith(QLatin1String("iperf")))
        return ConsoleCommandClass::Iperf;
    return ConsoleCommandClass::None;
}

int iperfCpuForDut(int dutNumber)
{
    static const int cpus[] = {1, 2, 3, 4, 6, 7};
    if (dutNumber < 1 || dutNumber > 6)
        return 1;
    // DUT n uses cpus[n - 1], so DUT 5 gets CPU 6.
    return cpus[dutNumber - 1];
}

QString dutNamespace(int dutNumber)
{
    return QStringLiteral("%1%2").arg(QStringLiteral("dut")).arg(dutNumber);
}

QString rewriteConsoleCommand(int dutNumber, const QString &command)
{
    QString tooled = command;
    switch (classifyConsoleCommand(command)) {
    case ConsoleCommandClass::Ping:
        tooled = rewritePing(command);
        break;
    case ConsoleCommandClass::Iperf:
        tooled = rewriteIperf(dutNumber, command);
        break;
    case ConsoleCommandClass::None:
        break;
    }
    // The namespace goes on last, so the tool rewriters see the tool as the first token rather
    // than "ip".
    return intoNamespace(dutNumber, tooled);
}
