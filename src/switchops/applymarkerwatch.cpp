/*
 * Scans streamed output for the marker across chunk boundaries, keeping the last
 * marker-length-minus-one characters as tail.
 */
#include "applymarkerwatch.h"

ApplyMarkerWatch::ApplyMarkerWatch(const QString &marker) : marker(marker)
{
}

void ApplyMarkerWatch::feed(const QString &chunk)
{
    if (found || chunk.isEmpty())
        return;
    const QString text = tail + chunk;
    if (text.contains(marker, Qt::CaseInsensitive)) {
        found = true;
        tail.clear();
        return;
    }
    tail = text.right(marker.size() - 1);
}
