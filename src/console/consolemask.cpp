#include "consolemask.h"

#include <QRegularExpression>

namespace {

const QString ToolDirectory = QStringLiteral("/usr/local/bin/zentak");
const QString SetupScript = QStringLiteral("network_setup.sh");

const QRegularExpression &maskExpression()
{
    static const QRegularExpression expression(
        QStringLiteral("(%1(?:/[^\\s]*)?|[\\w/\\._-]*%2|/[\\w/\\._-]*\\.sh)")
            .arg(QRegularExpression::escape(ToolDirectory), QRegularExpression::escape(SetupScript)));
    return expression;
}

} // namespace

QString maskConsoleText(const QString &text)
{
    // Every match holds the tool directory or ".sh": output without either
    // (nearly all of it) skips the expression, which would otherwise cost
    // more than the rest of a line's way to the screen.
    if (!text.contains(QLatin1String(".sh")) && !text.contains(ToolDirectory))
        return text;
    QString masked = text;
    masked.replace(maskExpression(), QStringLiteral("***"));
    return masked;
}
