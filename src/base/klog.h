#pragma once

#include "commonlog.h"

#include <QString>

#include <fmt/format.h>

#include <string>
#include <utility>

// The one way the program logs: ask the level first, format only when it
// will be written. QStrings are passed through klog::text (local 8-bit).
namespace klog {

enum Level { Debug = 0, Info = 1, Warning = 2, Error = 3 };

inline std::string text(const QString &s)
{
    return s.toLocal8Bit().toStdString();
}

template <typename... Args>
void write(int level, fmt::format_string<Args...> format, Args &&...args)
{
    if (!Common::shouldLogLevel(level))
        return;
    Common::logRawString(level, fmt::format(format, std::forward<Args>(args)...));
}

template <typename... Args>
void debug(fmt::format_string<Args...> format, Args &&...args)
{
    write(Debug, format, std::forward<Args>(args)...);
}

template <typename... Args>
void info(fmt::format_string<Args...> format, Args &&...args)
{
    write(Info, format, std::forward<Args>(args)...);
}

template <typename... Args>
void warning(fmt::format_string<Args...> format, Args &&...args)
{
    write(Warning, format, std::forward<Args>(args)...);
}

template <typename... Args>
void error(fmt::format_string<Args...> format, Args &&...args)
{
    write(Error, format, std::forward<Args>(args)...);
}

} // namespace klog
