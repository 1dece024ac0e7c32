/*
 * Expands %1..%9 placeholders in a single left-to-right scan.
 */
#include "scripttext.h"

namespace ScriptText {

QString fill(const char *pattern, const QStringList &values)
{
    const QString in = QString::fromLatin1(pattern);
    QString out;
    out.reserve(in.size() + 64);
    for (int i = 0; i < in.size(); ++i) {
        const QChar c = in.at(i);
        // Only one digit is read, so %12 inserts values[0] followed by 2; %0, or a number beyond
        // values, stays literal.
        if (c == QLatin1Char('%') && i + 1 < in.size()) {
            const int n = in.at(i + 1).digitValue();
            if (n >= 1 && n <= values.size()) {
                out += values.at(n - 1);
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

} // namespace ScriptText
