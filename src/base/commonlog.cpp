/*
 * Keeps one process-wide spdlog logger in a mutex-guarded state. logInit stores the path, level
 * and rotation sizes, logStart builds the logger from them, and logStop flushes it and drops it. A
 * LogCapture installed through detail::setCapture receives every message alongside the logger. An
 * atomic threshold lets shouldLogLevel reject a message without taking the mutex; updateThreshold
 * recomputes it whenever the logger, level or capture changes. If logStart runs without a prior
 * logInit, it uses the defaults in LogState.
 */
#include "commonlog.h"

#include "logcapture.h"

#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <filesystem>
#include <mutex>

namespace Common {
namespace {

// Level 4 means no log; a threshold of kNoLog + 1 rejects every level.
constexpr int kNoLog = 4;

struct LogState {
    std::mutex mutex;
    std::string path = "logs/KelvaronSuite.log";
    int level = 1;
    int maxFileSizeMB = 5;
    int maxLogFiles = 3;
    std::shared_ptr<spdlog::logger> logger;
    LogCapture *capture = nullptr;
    // Lowest level that is written; kNoLog + 1 while nothing listens.
    std::atomic<int> threshold{kNoLog + 1};
};

LogState &state()
{
    // A function-local static, built on first use; C++ makes that first construction thread-safe.
    static LogState s;
    return s;
}

spdlog::level::level_enum toSpdlog(int level)
{
    switch (level) {
    case 0: return spdlog::level::debug;
    case 1: return spdlog::level::info;
    case 2: return spdlog::level::warn;
    case 3: return spdlog::level::err;
    // Level 4, and any value outside 0 to 3, maps to off.
    default: return spdlog::level::off;
    }
}

// Called with the mutex held.
void updateThreshold(LogState &s)
{
    // For example, level 2 with a logger and no capture gives threshold 2, so info (1) is rejected
    // early. A capture lowers the threshold to 0 because it takes debug too.
    int t = kNoLog + 1;
    if (s.logger && s.level < kNoLog)
        t = s.level;
    if (s.capture)
        t = 0;
    s.threshold = t;
}

} // namespace

void logInit(const std::string &path, int level, int maxFileSizeMB, int maxLogFiles)
{
    LogState &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.path = path;
    // Negative levels become debug; sizes and file counts below 1 become 1.
    s.level = level < 0 ? 0 : level;
    s.maxFileSizeMB = maxFileSizeMB < 1 ? 1 : maxFileSizeMB;
    s.maxLogFiles = maxLogFiles < 1 ? 1 : maxLogFiles;
}

void logStart(bool consoleOnly)
{
    LogState &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Flushed before the old logger is dropped, so its buffered messages still reach its sink.
    if (s.logger)
        s.logger->flush();
    s.logger.reset();
    spdlog::sink_ptr sink;
    if (consoleOnly) {
        sink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
    } else {
        // A bare file name has no parent folder and skips creation; a folder that cannot be
        // created is ignored here and surfaces when the rotating sink fails to open the file.
        const std::filesystem::path parent = std::filesystem::path(s.path).parent_path();
        if (!parent.empty()) {
            std::error_code ignored;
            std::filesystem::create_directories(parent, ignored);
        }
        // Megabytes become bytes: 5 gives 5 × 1024 × 1024 = 5242880 bytes per file.
        sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
            s.path, static_cast<std::size_t>(s.maxFileSizeMB) * 1024 * 1024,
            static_cast<std::size_t>(s.maxLogFiles));
    }
    auto logger = std::make_shared<spdlog::logger>("kelvaron", std::move(sink));
    logger->set_pattern("[%Y-%m-%d %H:%M:%S.%e] [%l] [%t] %v");
    logger->set_level(toSpdlog(s.level));
    // Warnings and errors reach the file at once; lower levels wait for spdlog's own flushing or
    // logStop.
    logger->flush_on(spdlog::level::warn);
    s.logger = std::move(logger);
    updateThreshold(s);
}

void logStop()
{
    LogState &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.logger)
        s.logger->flush();
    s.logger.reset();
    updateThreshold(s);
}

void logSoftwareInfo(const std::string &name, const std::string &version,
                     const std::string &author, const std::string &platform)
{
    LogState &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.logger)
        return;
    // The banner is written whatever the level, so every log file says what wrote it.
    s.logger->log(spdlog::level::critical, "==== {} {} by {} on {} ====", name, version, author, platform);
    s.logger->flush();
}

bool shouldLogLevel(int level)
{
    // Reads the threshold without the lock. logRawString checks the logger again under the lock,
    // in case it changed in between.
    return level >= 0 && level < kNoLog && level >= state().threshold.load();
}

void logRawString(int level, const std::string &text)
{
    if (!shouldLogLevel(level))
        return;
    LogState &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.capture)
        s.capture->append(level, text);
    // The capture gets every level that passed the threshold; the logger gets only levels at or
    // above the configured one.
    if (s.logger && level >= s.level)
        s.logger->log(toSpdlog(level), text);
}

namespace detail {
void setCapture(LogCapture *capture, LogCapture *expected)
{
    LogState &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // With expected set, the capture is replaced only while that one is still installed, so an
    // owner clearing itself cannot remove a newer capture. With expected null, the replacement
    // always happens.
    if (expected && s.capture != expected)
        return;
    s.capture = capture;
    updateThreshold(s);
}
} // namespace detail

} // namespace Common
