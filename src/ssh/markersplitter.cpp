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

int nextMarker(const QString &text, int from)
{
    int best = text.size();
    for (const QString *marker : {&OutMarker, &ErrMarker, &ReconnectedMarker}) {
        const int at = text.indexOf(*marker, from);
        if (at >= 0 && at < best)
            best = at;
    }
    return best;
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
