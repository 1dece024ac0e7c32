#pragma once

#include <QString>

// Watches a command's output, chunk by chunk as the SSH reader delivers it,
// for the apply script's success marker. The marker may arrive split over two
// chunks; it counts in any letter case.
class ApplyMarkerWatch
{
public:
    explicit ApplyMarkerWatch(const QString &marker);

    void feed(const QString &chunk);
    bool seen() const { return found; }

private:
    QString marker;
    // The end of the text so far that could still begin the marker.
    QString tail;
    bool found = false;
};
