/*
 * Returns the lowest unused candidate: with prefix P and with P2 and P3 used, it returns P4.
 */
#include "freeaddress.h"

QString firstFreeAddress(const QString &prefix, const QSet<QString> &used)
{
    for (int n = 2; n <= 254; ++n) {
        const QString candidate = prefix + QString::number(n);
        if (!used.contains(candidate))
            return candidate;
    }
    return QString();
}
