#pragma once

#include <QString>
#include <QVector>

// Cuts the text of one reader cycle at the stream markers of the SSH client:
// "[out] " and "[err] " start a stretch of that stream, "[reconnected]" is an
// event of its own, text without a marker continues the last stream. Matching
// is case-sensitive; markers are dropped, line breaks kept. The last stream
// carries over from one cycle to the next (output at the start).
// Pieces never share the text they were cut from.
class MarkerSplitter
{
public:
    enum class Kind { Output, Error, Reconnected };
    struct Piece {
        Kind kind;
        QString text; // empty for Reconnected
        bool operator==(const Piece &other) const { return kind == other.kind && text == other.text; }
    };

    QVector<Piece> split(const QString &cycleText);
    Kind lastStream() const { return last_; }

private:
    Kind last_ = Kind::Output;
};
