/*
 * Holds the log options, loaded from an INI file when the singleton is first used, and writes them
 * back without losing other keys in that file. loadConfig reads the file through IniFile and
 * readFrom copies each key, using the current field value as the fallback. saveConfig rewrites the
 * file through updateIniAtomically, with writeTo setting only the five keys.
 */
#include "configmanager.h"

#include "klog.h"
#include "atomicwrite.h"
#include "inifile.h"


namespace Common {
ConfigManager &ConfigManager::getInstance()
{
    // Constructed on the first getInstance, which already runs loadConfig; its warnings wait in
    // loadWarnings_ until the log exists.
    static ConfigManager manager;
    return manager;
}

ConfigManager::ConfigManager()
{
    loadConfig();
}

QString ConfigManager::configFilePath()
{
    return QStringLiteral("config/kelvaron/kelvaron_log.ini");
}

void ConfigManager::loadConfig()
{
    loadWarnings_.clear();
    IniFile ini;
    QString why;
    // A missing file reads as empty, so the defaults stay without a warning; only a file that
    // exists but cannot be read warns.
    if (!IniFile::read(configFilePath(), ini, &why)) {
        loadWarnings_.push_back("Cannot read the log settings, keeping the defaults: " + klog::text(why));
        klog::warning("{}", loadWarnings_.back());
        return;
    }
    readFrom(ini);
}

void ConfigManager::readFrom(const IniFile &ini)
{
    consoleOnly = ini.boolean(QStringLiteral("consoleOnly"), consoleOnly);
    // The ranges keep each value inside uint8_t: the level runs 0 to 4, where 4 means no log, and
    // the sizes run 1 to 255.
    logLevel = static_cast<std::uint8_t>(ini.integer(QStringLiteral("logLevel"), logLevel, 0, 4));
    maxFileSizeMB =
        static_cast<std::uint8_t>(ini.integer(QStringLiteral("maxFileSizeMB"), maxFileSizeMB, 1, 255));
    maxLogFiles = static_cast<std::uint8_t>(ini.integer(QStringLiteral("maxLogFiles"), maxLogFiles, 1, 255));
    logFilePath = ini.text(QStringLiteral("logFilePath"), logFilePath);
    // Replaces the warnings with those of this INI text, including any from the lookups above.
    loadWarnings_ = ini.warnings();
}

bool ConfigManager::saveConfig()
{
    const QString path = configFilePath();
    QString why;
    const bool ok = Utils::updateIniAtomically(path, [this](IniFile &ini) { writeTo(ini); }, &why);
    if (!ok)
        klog::error("Cannot write log settings to {}: {}", klog::text(path), klog::text(why));
    return ok;
}

void ConfigManager::writeTo(IniFile &ini) const
{
    ini.setValue(QStringLiteral("consoleOnly"), consoleOnly);
    ini.setValue(QStringLiteral("logLevel"), int(logLevel));
    ini.setValue(QStringLiteral("maxFileSizeMB"), int(maxFileSizeMB));
    ini.setValue(QStringLiteral("maxLogFiles"), int(maxLogFiles));
    ini.setValue(QStringLiteral("logFilePath"), logFilePath);
}

} // namespace Common
