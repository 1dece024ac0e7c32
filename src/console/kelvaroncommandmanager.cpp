/*
 * Keeps a newest-first list of typed commands and mirrors it into one shared QCompleter. After
 * every change the completer gets a fresh string-list model built from the list. The constructor
 * sets up the completer, gives it an empty model, then tries to read the JSON file. saveHistory
 * writes the whole list back through AtomicFile. The completer must exist before the first
 * refreshCompleter, because each change path dereferences it.
 */
#include "kelvaroncommandmanager.h"

#include "atomicfile.h"
#include "klog.h"

#include <QCompleter>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringListModel>

namespace {

// Only addCommand applies this cap; loadHistory takes however many string entries the file holds.
constexpr int MaxHistory = 100;

} // namespace

KelvaronCommandManager::KelvaronCommandManager(QObject *parent)
    : QObject(parent), completer(new QCompleter(this))
{
    // Matching ignores case and looks anywhere in an entry, so typing "PING" offers "sudo ping -c
    // 4".
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setFilterMode(Qt::MatchContains);
    // Gives the completer a model even when loadHistory below fails and returns early.
    refreshCompleter();
    loadHistory();
}

QString KelvaronCommandManager::historyFilePath()
{
    return QStringLiteral("%1/kelvaroncommand.json").arg(QStringLiteral("config/kelvaron"));
}

void KelvaronCommandManager::addCommand(const QString &command)
{
    if (command.isEmpty())
        return;
    // Removing every copy before prepending moves a repeat to the front instead of duplicating it:
    // [a, b, c] plus b gives [b, a, c].
    commands.removeAll(command);
    commands.prepend(command);
    // Trims from the back, so the oldest entries go first.
    while (commands.size() > MaxHistory)
        commands.removeLast();
    refreshCompleter();
}

void KelvaronCommandManager::clearHistory()
{
    commands.clear();
    refreshCompleter();
}

void KelvaronCommandManager::refreshCompleter()
{
    // A model whose parent is the completer is deleted by the completer
    // when the next one is set.
    completer->setModel(new QStringListModel(commands, completer));
}

bool KelvaronCommandManager::loadHistory()
{
    QFile file(historyFilePath());
    if (!file.open(QIODevice::ReadOnly)) {
        klog::info("No command history read from {}: {}", klog::text(file.fileName()),
                   klog::text(file.errorString()));
        return false;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (!document.isArray()) {
        klog::warning("Command history {} is not a JSON array: {}", klog::text(file.fileName()),
                      klog::text(error.errorString()));
        return false;
    }
    // The list is cleared only after a valid array was read, so a failed load keeps it. Non-string
    // array entries are skipped without a log line.
    commands.clear();
    for (const QJsonValue &value : document.array())
        if (value.isString())
            commands.append(value.toString());
    refreshCompleter();
    return true;
}

bool KelvaronCommandManager::saveHistory() const
{
    const QByteArray text = QJsonDocument(QJsonArray::fromStringList(commands)).toJson(QJsonDocument::Indented);
    QString why;
    // Any result other than Written counts as a failure, and why carries AtomicFile's reason into
    // the log.
    if (AtomicFile::write(historyFilePath(), text, &why) != AtomicFile::Result::Written) {
        klog::error("Cannot write the command history {}: {}", klog::text(historyFilePath()), klog::text(why));
        return false;
    }
    return true;
}
