#pragma once

#include <QString>
#include <QVector>

// Collects a running command's output and error output between two hand-overs
// to the console's log model, so that the GUI thread's work per hand-over is
// bounded by the lines that can still be shown, however fast the board sends.
//
// Lines are whole: a line cut across two chunks (the SSH layer reads in
// blocks) is joined before it is handed over; the unterminated rest of each
// stream waits for its line feed or for takePartial. Of the complete lines
// only the newest maxLines are kept: the log model could show no more.
// GUI thread only.
class ConsoleOutputBuffer
{
public:
    struct Piece {
        QString text; // whole lines, each ended by a line feed (takePartial: the rest)
        bool isError = false;
        int lines = 0;
    };

    // A rest longer than this is handed over as a line of its own, so a
    // program that never ends a line cannot grow the buffer without bound.
    static constexpr int MaxPartialChars = 65536;

    explicit ConsoleOutputBuffer(int maxLines);

    void append(const QString &text, bool isError);
    bool hasLines() const { return !complete.isEmpty(); }
    bool hasPartial() const { return !rest[0].isEmpty() || !rest[1].isEmpty(); }
    // The complete lines in the order they were completed, oldest first.
    QVector<Piece> takeLines();
    // The unterminated rests: output first, then error output.
    QVector<Piece> takePartial();
    // Complete lines dropped so far because newer ones filled maxLines.
    qint64 droppedLines() const { return dropped; }

private:
    void addComplete(const QString &text, bool isError, int lines);
    void trim();

    int maxLines;
    QVector<Piece> complete;
    int completeLines = 0;
    QString rest[2];
    qint64 dropped = 0;
};
