#include "clicommands.h"

#include "kelvaronsettings.h"
#include "klog.h"
#include "logcapture.h"
#include "networkscriptgenerator.h"
#include "scriptinputcheck.h"

#include <QByteArray>

#include <cstdio>

namespace {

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

int runScriptCommand(const QStringList &args)
{
    QStringList files = args;
    const bool irqBinding = files.removeAll(QStringLiteral("--no-irq")) == 0;
    if (files.size() != 1 || files.first().startsWith(QLatin1String("--"))) {
        std::fputs("usage: kelvaron-cli script FILE [--no-irq]\n", stderr);
        return 2;
    }

    // Loaded exactly as import loads it: a switch configuration, or the first
    // test bench of a workspace.
    Common::LogCapture capture;
    SwitchConfig config = KelvaronSettings::instance()->defaultSwitchConfig();
    const bool loaded = KelvaronSettings::instance()->loadSwitchConfigFile(files.first(), config);
    printLogLines(capture);
    if (!loaded)
        return 1;

    const QStringList unsafe = unsafeScriptValues(config);
    if (!unsafe.isEmpty()) {
        std::fprintf(stderr, "kelvaron-cli: refused: %s holds values that must not reach a script:\n",
                     files.first().toLocal8Bit().constData());
        for (const QString &line : unsafe)
            std::fprintf(stderr, "  %s\n", line.toLocal8Bit().constData());
        return 1;
    }

    NetworkScriptGenerator generator;
    const QByteArray script = generator.generateNetworkScript(config, irqBinding).toUtf8();
    std::fwrite(script.constData(), 1, static_cast<std::size_t>(script.size()), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
