#include "commonlog.h"
#include "configmanager.h"
#include "kelvaronwindow.h"
#include "klog.h"
#include "messageboxes.h"
#include "translations.h"
#include "uiutils.h"
#include "utils.h"

#include <QApplication>
#include <QThread>

#include <exception>

namespace {

// Runs when the process dies abnormally: leave a last line and give the log
// a moment to reach the disk before it is closed.
void onAbnormalExit()
{
    klog::info("System abnormality, exiting...");
    QThread::msleep(1000);
    Common::logStop();
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication app(argc, argv);

    Common::ConfigManager &logConfig = Common::ConfigManager::getInstance();
    Common::logInit(klog::text(logConfig.getLogFilePath()), logConfig.logLevel, logConfig.maxFileSizeMB,
                    logConfig.maxLogFiles);
    try {
        Common::logStart(logConfig.consoleOnly);
        Common::logSoftwareInfo("KelvaronSuite", "v1.6.3", "tolvar", "windows");
        // The log options were read before there was a log to warn in.
        for (const std::string &warning : logConfig.loadWarnings())
            klog::warning("{}", warning);
    } catch (const std::exception &e) {
        MessageBoxes::critical(nullptr, QStringLiteral("error"), QString::fromLocal8Bit(e.what()));
    }

    Common::UiUtils::checkForUpdates(true);
    Common::Utils::registerCrashHandler(&onAbnormalExit);
    Common::Utils::setupCrashHandler();
    QApplication::setFont(Common::UiUtils::getChineseFont(QString()));

    installTranslations(app);

    int exitCode = 0;
    try {
        auto *window = new KelvaronWindow;
        window->show();
        window->loadDefaultWorkspace();
        exitCode = app.exec();
    } catch (const std::exception &e) {
        MessageBoxes::critical(nullptr, QObject::tr("异常"), QString::fromLocal8Bit(e.what()));
        exitCode = -1;
    } catch (...) {
        MessageBoxes::critical(nullptr, QObject::tr("未知异常"), QObject::tr("程序发生了未知异常并即将退出。"));
        exitCode = -2;
    }
    return exitCode;
}
