#pragma once

#include <QString>

namespace Platform {

// The system's folder for temporary files (TMPDIR on POSIX, the user's
// temporary folder on Windows), as Qt reports it for the current process.
QString tempDirectory();

// fileName inside tempDirectory(). The tool's temporary files carry fixed
// names so that a crashed run's leftover is overwritten by the next one.
QString tempFilePath(const QString &fileName);

} // namespace Platform
