#include "consoleoutputbuffer.h"

#include <utility>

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
    QString done = pending.isEmpty() ? text.left(lastFeed + 1) : pending + text.leftRef(lastFeed + 1);
    pending = text.mid(lastFeed + 1);
    const int lines = done.count(QLatin1Char('\n'));
    addComplete(done, isError, lines);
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
    // Trimmed lazily, at twice the bound, so that a flood costs one cut per
    // maxLines lines instead of one per chunk.
    if (completeLines > 2 * maxLines)
        trim();
}

void ConsoleOutputBuffer::trim()
{
    while (completeLines > maxLines && completeLines - complete.first().lines >= maxLines) {
        completeLines -= complete.first().lines;
        dropped += complete.first().lines;
        complete.removeFirst();
    }
    int excess = completeLines - maxLines;
    if (excess <= 0)
        return;
    Piece &first = complete.first();
    int cut = 0;
    for (int i = 0; i < excess; ++i)
        cut = first.text.indexOf(QLatin1Char('\n'), cut) + 1;
    first.text.remove(0, cut);
    first.lines -= excess;
    completeLines -= excess;
    dropped += excess;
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
