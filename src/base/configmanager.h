#pragma once

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace Common {

class IniFile;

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
    // Reads the fields back from the file; missing keys keep their values, and
    // so do damaged ones (with a warning). Never decodes a value as a Qt type.
    void loadConfig();
    // The warnings of the last loadConfig. The first load runs before the log
    // exists, so start-up logs them again once it does.
    const std::vector<std::string> &loadWarnings() const { return loadWarnings_; }
    static QString configFilePath();
    // The fields from and into an INI text, as loadConfig and saveConfig use
    // them; readFrom sets loadWarnings.
    void readFrom(const IniFile &ini);
    void writeTo(IniFile &ini) const;

    bool consoleOnly = false;
    std::uint8_t logLevel = 1;
    std::uint8_t maxFileSizeMB = 5;
    std::uint8_t maxLogFiles = 3;
    QString logFilePath = QStringLiteral("logs/KelvaronSuite.log");

private:
    ConfigManager();

    std::vector<std::string> loadWarnings_;
};

} // namespace Common
