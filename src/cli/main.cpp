/*
 * Dispatches kelvaron-cli: the first argument picks a command from kCommands by exact name, the
 * remaining arguments go to its run function, and its return value becomes the exit status; no
 * command or an unknown one prints every usage line and exits 2.
 */
#include "clicommands.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

namespace {

struct Command {
    const char *name;
    const char *usage;
    int (*run)(const QStringList &);
};

// An entry here serves both dispatch and the usage text; the usage strings are padded so their
// descriptions line up.
const Command kCommands[] = {
    {"normalize", "normalize FILE         print FILE's switch configuration as the tool writes it",
     runNormalizeCommand},
    {"script", "script FILE [--no-irq] print the network setup script for FILE", runScriptCommand},
    {"veth-macs", "veth-macs FILE         print the derived veth MAC table for FILE",
     runVethMacsCommand},
};

int usage()
{
    std::fputs("usage: kelvaron-cli COMMAND ARGS\n", stderr);
    for (const Command &c : kCommands)
        std::fprintf(stderr, "  %s\n", c.usage);
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    // Drops the program path, leaving the command name first.
    args.removeFirst();
    if (args.isEmpty())
        return usage();
    const QString name = args.takeFirst();
    for (const Command &c : kCommands) {
        if (name == QLatin1String(c.name))
            return c.run(args);
    }
    return usage();
}
