#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace Common {

struct LogLine {
    int level;
    std::string text;
};

// Collects every message logged while it lives, whatever the configured level
// and whether or not the log was started. Used by tests to check log texts.
// At most one capture is active at a time; the newest one wins.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    std::vector<LogLine> lines() const;
    // Number of lines with exactly this level and text.
    int count(int level, const std::string &text) const;
    bool contains(int level, const std::string &text) const { return count(level, text) > 0; }
    void clear();

    void append(int level, const std::string &text);

private:
    mutable std::mutex mutex_;
    std::vector<LogLine> lines_;
};

} // namespace Common
