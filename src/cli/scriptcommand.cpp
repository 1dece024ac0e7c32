#include "clicommands.h"

#include "clioutput.h"
#include "networkscriptgenerator.h"
#include "scriptinputcheck.h"

#include <QByteArray>

#include <cstdio>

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
    SwitchConfig config;
    if (!loadBenchFile(files.first(), config))
        return 1;

    const QStringList unsafe = unsafeScriptValues(config);
    if (!unsafe.isEmpty()) {
        std::fprintf(stderr, "kelvaron-cli: refused: %s holds values that must not reach a script:\n",
                     files.first().toLocal8Bit().constData());
        for (const QString &line : unsafe)
            std::fprintf(stderr, "  %s\n", line.toLocal8Bit().constData());
        return 1;
    }
    // The generator leaves these out; the script is still good, but the user
    // must know that the board keeps its own MAC or ARP entry.
    for (const QString &line : macsLeftOut(config))
        std::fprintf(stderr, "kelvaron-cli: warning: invalid MAC left out of the script: %s\n",
                     line.toLocal8Bit().constData());

    NetworkScriptGenerator generator;
    return writeResult(generator.generateNetworkScript(config, irqBinding).toUtf8());
}
