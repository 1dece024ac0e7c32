/*
 * Keeps the lines a test captures from the log in a vector guarded by a mutex, so appends from a
 * logging thread and reads or clears from the test can overlap; the constructor and destructor
 * hand the instance to detail::setCapture.
 */
#include "logcapture.h"

namespace Common {
namespace detail {
void setCapture(LogCapture *capture, LogCapture *expected);
}

LogCapture::LogCapture()
{
    detail::setCapture(this, nullptr);
}

LogCapture::~LogCapture()
{
    detail::setCapture(nullptr, this);
}

std::vector<LogLine> LogCapture::lines() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The vector is returned by value while the lock is held, so the caller walks its own copy as
    // logging goes on.
    return lines_;
}

int LogCapture::count(int level, const std::string &text) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    for (const LogLine &line : lines_)
        n += (line.level == level && line.text == text) ? 1 : 0;
    return n;
}

void LogCapture::clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
}

void LogCapture::append(int level, const std::string &text)
{
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back({level, text});
}

} // namespace Common
