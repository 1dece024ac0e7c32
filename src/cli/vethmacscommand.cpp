#include "clicommands.h"

#include "kelvaronsettings.h"
#include "klog.h"
#include "logcapture.h"
#include "networkscriptgenerator.h"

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

int runVethMacsCommand(const QStringList &args)
{
    if (args.size() != 1 || args.first().startsWith(QLatin1String("--"))) {
        std::fputs("usage: kelvaron-cli veth-macs FILE\n", stderr);
        return 2;
    }
    Common::LogCapture capture;
    SwitchConfig config = KelvaronSettings::instance()->defaultSwitchConfig();
    const bool loaded = KelvaronSettings::instance()->loadSwitchConfigFile(args.first(), config);
    printLogLines(capture);
    if (!loaded)
        return 1;

    // The table is the one a configure run hands to the host ARP step, so it
    // comes from a real generation rather than from deriveVethMac alone.
    NetworkScriptGenerator generator;
    generator.generateNetworkScript(config, false);
    const QMap<QString, QString> &table = generator.vethMacTable();
    QByteArray out;
    for (auto it = table.constBegin(); it != table.constEnd(); ++it)
        out += (it.key() + QLatin1Char(' ') + it.value() + QLatin1Char('\n')).toUtf8();
    std::fwrite(out.constData(), 1, static_cast<std::size_t>(out.size()), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
