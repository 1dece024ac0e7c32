#pragma once

#include <string>

// The application log. Nothing is written before logStart; after logStop the
// log is silent again until the next logStart.
// Levels: 0 debug, 1 info, 2 warning, 3 error, 4 no log.
namespace Common {

// Remembers where and how the next logStart writes. Does not open anything.
void logInit(const std::string &path, int level, int maxFileSizeMB, int maxLogFiles);

// Starts logging with the options of the last logInit: to the console only,
// or to a rotating file of maxFileSizeMB x maxLogFiles.
// Throws std::exception (spdlog's) when the file cannot be opened.
void logStart(bool consoleOnly);

// Flushes and closes the log.
void logStop();

// Writes the banner naming the running program.
void logSoftwareInfo(const std::string &name, const std::string &version,
                     const std::string &author, const std::string &platform);

// True when a message of this level would be written; callers ask this before
// they format anything. Thread-safe.
bool shouldLogLevel(int level);

// Writes one finished message. Thread-safe.
void logRawString(int level, const std::string &text);

} // namespace Common
