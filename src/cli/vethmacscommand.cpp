#include "clicommands.h"

#include "clioutput.h"
#include "networkscriptgenerator.h"

#include <QByteArray>

#include <cstdio>

int runVethMacsCommand(const QStringList &args)
{
    if (args.size() != 1 || args.first().startsWith(QLatin1String("--"))) {
        std::fputs("usage: kelvaron-cli veth-macs FILE\n", stderr);
        return 2;
    }
    SwitchConfig config;
    if (!loadBenchFile(args.first(), config))
        return 1;

    // The table is the one a configure run hands to the host ARP step, so it
    // comes from a real generation rather than from deriveVethMac alone.
    NetworkScriptGenerator generator;
    generator.generateNetworkScript(config, false);
    const QMap<QString, QString> &table = generator.vethMacTable();
    QByteArray out;
    for (auto it = table.constBegin(); it != table.constEnd(); ++it)
        out += (it.key() + QLatin1Char(' ') + it.value() + QLatin1Char('\n')).toUtf8();
    return writeResult(out);
}
