#include "utils.h"

#include <QDir>
#include <QFile>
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

bool openRegularFileForReading(QFile &file, QString *why)
{
    const QFileInfo info(file.fileName());
    // isFile() is false for FIFOs, sockets, devices and folders, also behind
    // a symbolic link.
    if (info.exists() && !info.isFile()) {
        if (why)
            *why = QStringLiteral("%1 is not a regular file").arg(file.fileName());
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        if (why)
            *why = file.errorString();
        return false;
    }
    if (file.isSequential()) {
        // Swapped for something else between the look and the open.
        file.close();
        if (why)
            *why = QStringLiteral("%1 is not a regular file").arg(file.fileName());
        return false;
    }
    return true;
}

} // namespace Utils
} // namespace Common
