/*
 * Writes a whole file through QSaveFile and reports which step failed: opening the file beside the
 * target, writing and flushing it, or swapping it in.
 */
#include "atomicfile.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace AtomicFile {

Result write(const QString &path, const QByteArray &data, QString *errorText)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (errorText)
            *errorText = file.errorString();
        return Result::CannotCreate;
    }
    // A short write count or a failed flush cancels the save, so commit never swaps in a partial
    // file.
    if (file.write(data) != data.size() || !file.flush()) {
        if (errorText)
            *errorText = file.errorString();
        file.cancelWriting();
        return Result::WriteFailed;
    }
    if (!file.commit()) {
        if (errorText)
            *errorText = file.errorString();
        return Result::WriteFailed;
    }
    return Result::Written;
}

} // namespace AtomicFile
