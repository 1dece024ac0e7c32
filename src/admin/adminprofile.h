#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The administrator console's saved settings ("ssh_config.json"): a JSON
// object with connectionString, isFolder, localPath, recentCommands and
// remotePath. Pure data and text; the dialog does the file I/O.
struct AdminProfile {
    static constexpr int MaxRecentCommands = 10;

    QString connectionString;
    QString localPath;
    QString remotePath;
    bool isFolder = false;
    QStringList recentCommands;

    // Indented JSON, keys in alphabetical order.
    QByteArray toJson() const;
    // False when text is not a JSON object; missing keys read as empty,
    // false or no commands; non-string entries of recentCommands are skipped.
    static bool fromJson(const QByteArray &text, AdminProfile *profile);

    // Puts command first, without its older copies, and keeps at most
    // MaxRecentCommands.
    static void addRecentCommand(QStringList &commands, const QString &command);
};

// A "user@host[:port]" connection line.
struct AdminTarget {
    QString user;
    QString host;
    int port = 22;

    // False for an empty line or one of another shape; a port that is not a
    // number from 1 to 65535 is refused too.
    static bool parse(const QString &line, AdminTarget *target);
};
