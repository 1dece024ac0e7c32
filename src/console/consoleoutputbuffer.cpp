#include "consoleoutputbuffer.h"

#include <utility>

namespace {

// Start of the last `keep` lines of text, whose last line ends at lastFeed;
// text holds more than `keep` lines. Scans back over those lines only, so a
// flood costs what can be shown, not what arrived.
int startOfLastLines(const QString &text, int lastFeed, int keep)
{
    const QChar *const data = text.constData();
    int i = lastFeed - 1;
    for (; i >= 0; --i)
        if (data[i] == QLatin1Char('\n') && --keep == 0)
            break;
    return i + 1;
}

} // namespace

ConsoleOutputBuffer::ConsoleOutputBuffer(int maxLines) : maxLines(maxLines > 0 ? maxLines : 1)
{
}

void ConsoleOutputBuffer::append(const QString &text, bool isError)
{
    QString &pending = rest[isError ? 1 : 0];
    const int lastFeed = text.lastIndexOf(QLatin1Char('\n'));
    if (lastFeed < 0) {
        pending += text;
        if (pending.size() > MaxPartialChars)
            addComplete(std::exchange(pending, QString()) + QLatin1Char('\n'), isError, 1);
        return;
    }
    const int lines = text.leftRef(lastFeed + 1).count(QLatin1Char('\n'));
    if (lines > maxLines) {
        // This chunk alone fills the bound: what came before it, the rest
        // waiting for its line feed included, can never be shown.
        dropped += completeLines + (lines - maxLines);
        complete.clear();
        completeLines = 0;
        const int from = startOfLastLines(text, lastFeed, maxLines);
        addComplete(text.mid(from, lastFeed + 1 - from), isError, maxLines);
    } else {
        QString done = pending.isEmpty() ? text.left(lastFeed + 1) : pending + text.leftRef(lastFeed + 1);
        addComplete(done, isError, lines);
    }
    pending = text.mid(lastFeed + 1);
}

void ConsoleOutputBuffer::addComplete(const QString &text, bool isError, int lines)
{
    if (!complete.isEmpty() && complete.last().isError == isError) {
        complete.last().text += text;
        complete.last().lines += lines;
    } else {
        complete.append(Piece{text, isError, lines});
    }
    completeLines += lines;
    // Trimmed lazily, at twice the bound, so that small chunks cost one cut
    // per maxLines lines instead of one per chunk.
    if (completeLines > 2 * maxLines)
        trim();
}

void ConsoleOutputBuffer::trim()
{
    if (completeLines <= maxLines)
        return;
    // Pieces kept whole, from the newest back.
    int kept = 0;
    int split = complete.size() - 1;
    while (split >= 0 && kept + complete.at(split).lines <= maxLines)
        kept += complete.at(split--).lines;
    if (split < 0)
        return;
    // The piece at split keeps only its last lines, and everything before it goes.
    Piece &partly = complete[split];
    const int keep = maxLines - kept;
    int removeUpTo = split; // pieces [0, removeUpTo) go
    if (keep > 0) {
        const int from = startOfLastLines(partly.text, partly.text.size() - 1, keep);
        partly.text = partly.text.mid(from);
        dropped += partly.lines - keep;
        partly.lines = keep;
    } else {
        removeUpTo = split + 1;
    }
    for (int i = 0; i < removeUpTo; ++i)
        dropped += complete.at(i).lines;
    complete.remove(0, removeUpTo);
    completeLines = maxLines;
}

QVector<ConsoleOutputBuffer::Piece> ConsoleOutputBuffer::takeLines()
{
    trim();
    completeLines = 0;
    return std::exchange(complete, QVector<Piece>());
}

QVector<ConsoleOutputBuffer::Piece> ConsoleOutputBuffer::takePartial()
{
    QVector<Piece> out;
    for (int kind = 0; kind < 2; ++kind)
        if (!rest[kind].isEmpty())
            out.append(Piece{std::exchange(rest[kind], QString()), kind == 1, 0});
    return out;
}
