/*
 * Builds temporary paths from QDir::tempPath, joining a file name onto it.
 */
#include "temppaths.h"

#include <QDir>

namespace Platform {

QString tempDirectory()
{
    return QDir::tempPath();
}

QString tempFilePath(const QString &fileName)
{
    return QDir(tempDirectory()).filePath(fileName);
}

} // namespace Platform
