/*
 * Loads a bench through the settings reader while capturing the log, then relays what the load
 * logged to stderr, so stdout keeps only the command's result.
 */
#include "clioutput.h"

#include "kelvaronsettings.h"
#include "klog.h"
#include "logcapture.h"

#include <cstdio>

bool loadBenchFile(const QString &path, SwitchConfig &config)
{
    // The capture must exist before the load starts, so every message of the load is held,
    // whatever the log level.
    Common::LogCapture capture;
    config = KelvaronSettings::instance()->defaultSwitchConfig();
    const bool loaded = KelvaronSettings::instance()->loadSwitchConfigFile(path, config);
    for (const Common::LogLine &line : capture.lines()) {
        // Debug and info lines are dropped; only warnings and errors reach stderr.
        if (line.level == klog::Warning)
            std::fprintf(stderr, "kelvaron-cli: warning: %s\n", line.text.c_str());
        else if (line.level >= klog::Error)
            std::fprintf(stderr, "kelvaron-cli: error: %s\n", line.text.c_str());
    }
    return loaded;
}

int writeResult(const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
    // A failed flush gives exit status 1.
    return std::fflush(stdout) == 0 ? 0 : 1;
}
