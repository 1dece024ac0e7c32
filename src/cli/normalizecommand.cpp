#include "clicommands.h"

#include "kelvaronsettings.h"
#include "klog.h"
#include "logcapture.h"
#include "switchconfigjson.h"

#include <QByteArray>

#include <cstdio>

namespace {

// The reader's own warnings and errors are the reasons the user needs; they
// go to stderr so that stdout carries nothing but the configuration.
void printLogLines(const Common::LogCapture &capture)
{
    for (const Common::LogLine &line : capture.lines()) {
        if (line.level == klog::Warning)
            std::fprintf(stderr, "kelvaron-cli: warning: %s\n", line.text.c_str());
        else if (line.level >= klog::Error)
            std::fprintf(stderr, "kelvaron-cli: error: %s\n", line.text.c_str());
    }
}

} // namespace

int runNormalizeCommand(const QStringList &args)
{
    if (args.size() != 1) {
        std::fputs("usage: kelvaron-cli normalize FILE\n", stderr);
        return 2;
    }
    Common::LogCapture capture;
    SwitchConfig config = KelvaronSettings::instance()->defaultSwitchConfig();
    const bool loaded = KelvaronSettings::instance()->loadSwitchConfigFile(args.first(), config);
    printLogLines(capture);
    if (!loaded)
        return 1;
    const QByteArray text = SwitchConfigJson::toText(config);
    std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
