/*
 * Derives one 8-character password per local date from a SHA-256 digest, so every copy of the
 * program computes the same password for the same day without storing it.
 */
#include "dailypassword.h"

#include "utils.h"

#include <QCryptographicHash>

namespace Common {
namespace Utils {

QString dailyComPasswordFor(const QDate &date)
{
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    const QByteArray seed = "Kelvaron-admin:" + date.toString(QStringLiteral("yyyyMMdd")).toLatin1();
    const QByteArray digest = QCryptographicHash::hash(seed, QCryptographicHash::Sha256);
    QString password;
    for (int i = 0; i < 8; ++i)
        password += QLatin1Char(alphabet[static_cast<unsigned char>(digest[i]) % 32]);
    return password;
}

QString generateDailyComPassword()
{
    return dailyComPasswordFor(QDate::currentDate());
}

} // namespace Utils
} // namespace Common
