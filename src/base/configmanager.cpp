#include "configmanager.h"

#include "klog.h"
#include "atomicwrite.h"

#include <QSettings>

namespace Common {
namespace {

std::uint8_t clampToByte(int value, int low, int high)
{
    if (value < low)
        value = low;
    if (value > high)
        value = high;
    return static_cast<std::uint8_t>(value);
}

} // namespace

ConfigManager &ConfigManager::getInstance()
{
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
    QSettings ini(configFilePath(), QSettings::IniFormat);
    consoleOnly = ini.value("consoleOnly", consoleOnly).toBool();
    logLevel = clampToByte(ini.value("logLevel", logLevel).toInt(), 0, 4);
    maxFileSizeMB = clampToByte(ini.value("maxFileSizeMB", maxFileSizeMB).toInt(), 1, 255);
    maxLogFiles = clampToByte(ini.value("maxLogFiles", maxLogFiles).toInt(), 1, 255);
    logFilePath = ini.value("logFilePath", logFilePath).toString();
}

bool ConfigManager::saveConfig()
{
    const QString path = configFilePath();
    QString why;
    const bool ok = Utils::updateIniAtomically(path, [this](QSettings &ini) {
        ini.setValue("consoleOnly", consoleOnly);
        ini.setValue("logLevel", int(logLevel));
        ini.setValue("maxFileSizeMB", int(maxFileSizeMB));
        ini.setValue("maxLogFiles", int(maxLogFiles));
        ini.setValue("logFilePath", logFilePath);
    }, &why);
    if (!ok)
        klog::error("Cannot write log settings to {}: {}", klog::text(path), klog::text(why));
    return ok;
}

} // namespace Common
