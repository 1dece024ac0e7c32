#include "atomicwrite.h"

#include "atomicfile.h"
#include "inifile.h"

namespace Common {
namespace Utils {

bool writeFileAtomically(const QString &path, const QByteArray &data, QString *errorText)
{
    return AtomicFile::write(path, data, errorText) == AtomicFile::Result::Written;
}

bool updateIniAtomically(const QString &path, const std::function<void(IniFile &)> &update,
                         QString *errorText)
{
    // A file that cannot be read is not replaced: its other keys would be lost.
    IniFile ini;
    if (!IniFile::read(path, ini, errorText))
        return false;
    update(ini);
    return writeFileAtomically(path, ini.toBytes(), errorText);
}

} // namespace Utils
} // namespace Common
