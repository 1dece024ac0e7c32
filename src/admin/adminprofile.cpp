/*
 * Converts the administrator console's settings to and from JSON, keeps its recent-command list
 * ordered and capped, and splits a "user@host[:port]" line into its parts. Each function works
 * only on its arguments and the profile it belongs to. The dialog does all file reading and
 * writing around them.
 */
#include "adminprofile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>

QByteArray AdminProfile::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("connectionString"), connectionString);
    object.insert(QStringLiteral("localPath"), localPath);
    object.insert(QStringLiteral("remotePath"), remotePath);
    object.insert(QStringLiteral("isFolder"), isFolder);
    object.insert(QStringLiteral("recentCommands"), QJsonArray::fromStringList(recentCommands));
    // QJsonObject keeps its keys sorted, which is where the alphabetical order in the output comes
    // from.
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

bool AdminProfile::fromJson(const QByteArray &text, AdminProfile *profile)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonObject object = document.object();
    AdminProfile read;
    read.connectionString = object.value(QStringLiteral("connectionString")).toString();
    read.localPath = object.value(QStringLiteral("localPath")).toString();
    read.remotePath = object.value(QStringLiteral("remotePath")).toString();
    read.isFolder = object.value(QStringLiteral("isFolder")).toBool();
    for (const QJsonValue &value : object.value(QStringLiteral("recentCommands")).toArray())
        if (value.isString())
            read.recentCommands.append(value.toString());
    *profile = read;
    return true;
}

void AdminProfile::addRecentCommand(QStringList &commands, const QString &command)
{
    // Removing before prepending moves a repeat to the front. For example, adding "ls" to [pwd,
    // ls, df] gives [ls, pwd, df]. The loop then trims from the end, so the oldest entries go once
    // the list passes MaxRecentCommands.
    commands.removeAll(command);
    commands.prepend(command);
    while (commands.size() > MaxRecentCommands)
        commands.removeLast();
}

bool AdminTarget::parse(const QString &line, AdminTarget *target)
{
    static const QRegularExpression pattern(QStringLiteral("^([^@]+)@([^:]+)(?::([0-9]+))?$"));
    const QString trimmed = line.trimmed();
    const QRegularExpressionMatch match = pattern.match(trimmed);
    if (trimmed.isEmpty() || !match.hasMatch())
        return false;
    AdminTarget parsed;
    parsed.user = match.captured(1);
    parsed.host = match.captured(2);
    if (match.lastCapturedIndex() >= 3 && !match.captured(3).isEmpty()) {
        bool ok = false;
        parsed.port = match.captured(3).toInt(&ok);
        // "user@host:99999" would otherwise reach the SSH library as a port.
        if (!ok || parsed.port < 1 || parsed.port > 65535)
            return false;
    }
    *target = parsed;
    return true;
}
