#include "utils.h"

#include <QDir>
#include <QFileInfo>

namespace Common {
namespace Utils {

bool ensureFilePath(const std::string &path)
{
    if (path.empty())
        return false;
    const QFileInfo info(QString::fromLocal8Bit(path.c_str()));
    const QString folder = info.absolutePath();
    return QDir().mkpath(folder) && QFileInfo(folder).isDir();
}

} // namespace Utils
} // namespace Common
