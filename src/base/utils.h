#pragma once

#include <QString>

#include <string>

class QFile;

namespace Common {
namespace Utils {

// Creates the folder that will hold the file at path (with all missing
// parents). True when that folder exists afterwards.
bool ensureFilePath(const std::string &path);

// Opens file read-only, but only a regular file: a FIFO or a device would
// block the open or the read for good, and a folder cannot be read. False,
// with why set, when the file is refused or cannot be opened.
bool openRegularFileForReading(QFile &file, QString *why = nullptr);

using CrashCallback = void (*)();
// The callback runs once when the process dies of a fatal signal.
void registerCrashHandler(CrashCallback callback);
// Installs the fatal-signal handlers that call the registered callback.
void setupCrashHandler();

// The administrator password of the current local day.
QString generateDailyComPassword();

} // namespace Utils
} // namespace Common
