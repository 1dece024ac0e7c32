#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QCompleter;

// The history of commands typed into any DUT console of any tab, newest
// first, at most 100 entries after every addition, and the completer that
// offers it to every console's command line. The window owns one and saves it
// when it goes; nothing else writes the file. GUI thread only.
class KelvaronCommandManager : public QObject
{
    Q_OBJECT
public:
    // Loads the history file (an empty history when it cannot be read).
    explicit KelvaronCommandManager(QObject *parent = nullptr);

    // "config/kelvaron/kelvaroncommand.json", relative to the working folder.
    static QString historyFilePath();

    void addCommand(const QString &command);
    // Empties the history and the completion list; the file keeps the old
    // entries until the next saveHistory.
    void clearHistory();
    QCompleter *commandCompleter() const { return completer; }
    QStringList history() const { return commands; }

    // False (with a log line) when the file is missing, unreadable or not a
    // JSON array; the history is then left as it was.
    bool loadHistory();
    // Written atomically: a failed save leaves the previous file whole.
    // False (with a log line) when it could not be written.
    bool saveHistory() const;

private:
    void refreshCompleter();

    QStringList commands;
    QCompleter *completer = nullptr;
};
