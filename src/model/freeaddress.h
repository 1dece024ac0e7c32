#pragma once

#include <QSet>
#include <QString>

// The first free address of a prefix, as the IP table dialog proposes it:
// prefix + n for n = 2 … 254 (the text is appended as it stands, no dot is
// added), skipping every address in used. Host numbers 0, 1 and 255 are
// never proposed. Empty when all 253 are taken.
QString firstFreeAddress(const QString &prefix, const QSet<QString> &used);
