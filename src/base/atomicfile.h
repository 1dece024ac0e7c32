#pragma once

#include <QByteArray>
#include <QString>

// Replaces a file in one step: the new text goes to a file beside the target
// and is swapped in only when all of it reached the disk, so a failed or
// interrupted save leaves the previous file whole. Missing parent folders are
// created.
//
// QSaveFile alone is not enough: it buffers small writes and its commit()
// ignores a flush that fails (a full disk, a file-size limit), swapping a
// truncated file in and reporting success. Every write is therefore flushed
// and checked before the commit.
namespace AtomicFile {

enum class Result {
    Written,
    CannotCreate, // the file beside the target could not be opened
    WriteFailed,  // writing, flushing or swapping in failed; the target is untouched
};

Result write(const QString &path, const QByteArray &data, QString *errorText = nullptr);

} // namespace AtomicFile
