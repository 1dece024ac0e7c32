#pragma once

#include <QString>

#include <string>

namespace Common {
namespace Utils {

// Creates the folder that will hold the file at path (with all missing
// parents). True when that folder exists afterwards.
bool ensureFilePath(const std::string &path);

using CrashCallback = void (*)();
// The callback runs once when the process dies of a fatal signal.
void registerCrashHandler(CrashCallback callback);
// Installs the fatal-signal handlers that call the registered callback.
void setupCrashHandler();

// The administrator password of the current local day.
QString generateDailyComPassword();

} // namespace Utils
} // namespace Common
