#pragma once

#include <QDate>
#include <QString>

namespace Common {
namespace Utils {

// The administrator password of the given local day (generateDailyComPassword
// in utils.h uses today): 8 characters from "ABCDEFGHJKLMNPQRSTUVWXYZ23456789"
// (no 0/O, 1/I look-alikes), character i = byte i of
// SHA-256("Kelvaron-admin:" + yyyyMMdd) modulo 32. Anyone with this rule can
// compute it, so it only keeps casual users out of the administrator console.
QString dailyComPasswordFor(const QDate &date);

} // namespace Utils
} // namespace Common
