// config/kelvaron/kelvaron_log.ini, read before the window exists, through
// the configuration manager's own reading and writing: whatever the file
// holds, reading never crashes, every option stays in its range, and the
// file as saved reads back to the same options without a warning.
#include "configmanager.h"
#include "inifile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<int>(size));
    Common::ConfigManager &m = Common::ConfigManager::getInstance();
    m.consoleOnly = false;
    m.logLevel = 1;
    m.maxFileSizeMB = 5;
    m.maxLogFiles = 3;
    m.logFilePath = QStringLiteral("logs/KelvaronSuite.log");

    Common::IniFile file = Common::IniFile::fromBytes(bytes, QStringLiteral("kelvaron_log.ini"));
    m.readFrom(file);
    if (m.logLevel > 4 || m.maxFileSizeMB < 1 || m.maxLogFiles < 1)
        std::abort();
    const bool consoleOnly = m.consoleOnly;
    const int level = m.logLevel, fileSize = m.maxFileSizeMB, files = m.maxLogFiles;
    const QString path = m.logFilePath;

    m.writeTo(file);
    m.readFrom(Common::IniFile::fromBytes(file.toBytes(), QStringLiteral("saved.ini")));
    if (m.consoleOnly != consoleOnly || m.logLevel != level || m.maxFileSizeMB != fileSize
        || m.maxLogFiles != files || m.logFilePath != path || !m.loadWarnings().empty())
        std::abort();
    return 0;
}
