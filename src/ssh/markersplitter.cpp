#include "markersplitter.h"

#include <algorithm>

namespace {

const QString OutMarker = QStringLiteral("[out] ");
const QString ErrMarker = QStringLiteral("[err] ");
const QString ReconnectedMarker = QStringLiteral("[reconnected]");

bool markerAt(const QString &text, int pos, const QString &marker)
{
    return text.midRef(pos, marker.size()) == marker;
}

bool anyMarkerAt(const QString &text, int pos)
{
    return markerAt(text, pos, OutMarker) || markerAt(text, pos, ErrMarker) ||
           markerAt(text, pos, ReconnectedMarker);
}

// Every marker starts with '[', so one pass over the text finds the first
// one; a search per marker would read a long stretch three times.
int nextMarker(const QString &text, int from)
{
    const QLatin1Char open('[');
    for (int at = text.indexOf(open, from); at >= 0; at = text.indexOf(open, at + 1)) {
        if (anyMarkerAt(text, at))
            return at;
    }
    return text.size();
}

} // namespace

QVector<MarkerSplitter::Piece> MarkerSplitter::split(const QString &text)
{
    QVector<Piece> pieces;
    int p = 0;
    while (p < text.size()) {
        Kind stream = last_;
        int start = p;
        if (markerAt(text, p, OutMarker)) {
            stream = Kind::Output;
            start = p + OutMarker.size();
        } else if (markerAt(text, p, ErrMarker)) {
            stream = Kind::Error;
            start = p + ErrMarker.size();
        } else if (markerAt(text, p, ReconnectedMarker)) {
            pieces.append({Kind::Reconnected, QString()});
            p += ReconnectedMarker.size();
            continue;
        }
        const int end = nextMarker(text, p + 1);
        if (end > start) {
            // A copy of its own even when the stretch is the whole text:
            // mid() would then share the caller's buffer, which would have
            // to be allocated anew when the caller empties it.
            pieces.append({stream, QString(text.constData() + start, end - start)});
            last_ = stream;
        }
        p = std::max(end, start);
    }
    return pieces;
}
