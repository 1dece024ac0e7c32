/*
 * Prints FILE's switch configuration in SwitchConfigJson's text form; 2 for a wrong argument
 * count, 1 when the load is refused.
 */
#include "clicommands.h"

#include "clioutput.h"
#include "switchconfigjson.h"

#include <QByteArray>

#include <cstdio>

int runNormalizeCommand(const QStringList &args)
{
    if (args.size() != 1) {
        std::fputs("usage: kelvaron-cli normalize FILE\n", stderr);
        return 2;
    }
    SwitchConfig config;
    if (!loadBenchFile(args.first(), config))
        return 1;
    return writeResult(SwitchConfigJson::toText(config));
}
