/*
 * Sets the logging fields of the ConfigManager singleton before building the debug log dialog, so
 * they are in place when it is constructed.
 */
#include "configmanager.h"
#include "debuglogdialog.h"
#include "shotregistry.h"

static ShotRegistration shot(QStringLiteral("kelvaron-debuglogdialog"), [] {
    // The singleton keeps these values for the rest of the run, including any later shot.
    Common::ConfigManager &log = Common::ConfigManager::getInstance();
    log.consoleOnly = false;
    log.logLevel = 1;
    log.maxFileSizeMB = 5;
    log.maxLogFiles = 3;
    log.logFilePath = QStringLiteral("logs/KelvaronSuite.log");
    return static_cast<QWidget *>(new DebugLogDialog(QStringLiteral("KelvaronSuite"), QStringLiteral("v1.6.3")));
});
