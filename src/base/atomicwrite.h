#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace Common {
class IniFile;
}

namespace Common {
namespace Utils {

// Replaces the file at path with data in one step: the old file stays whole
// until the new one is complete on disk. Creates missing parent folders.
// False when the file could not be written; errorText then says why.
bool writeFileAtomically(const QString &path, const QByteArray &data, QString *errorText = nullptr);

// Rewrites an INI file atomically: the keys already in the file are kept, the
// callback sets the ones to change. False when the file could not be read
// (it is then left alone) or written.
bool updateIniAtomically(const QString &path, const std::function<void(IniFile &)> &update,
                         QString *errorText = nullptr);

} // namespace Utils
} // namespace Common
