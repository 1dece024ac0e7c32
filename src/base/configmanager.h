#pragma once

#include <QString>

#include <cstdint>

namespace Common {

// The process-wide log options. The fields are public because the log
// settings dialog edits them in place; saveConfig persists them to
// config/kelvaron/kelvaron_log.ini (relative to the working directory).
// GUI thread only.
class ConfigManager
{
public:
    static ConfigManager &getInstance();

    QString getLogFilePath() const { return logFilePath; }
    // Writes the fields atomically; false (and a log line) when the file cannot be written.
    bool saveConfig();
    // Reads the fields back from the file; missing keys keep their defaults.
    void loadConfig();
    static QString configFilePath();

    bool consoleOnly = false;
    std::uint8_t logLevel = 1;
    std::uint8_t maxFileSizeMB = 5;
    std::uint8_t maxLogFiles = 3;
    QString logFilePath = QStringLiteral("logs/KelvaronSuite.log");

private:
    ConfigManager();
};

} // namespace Common
