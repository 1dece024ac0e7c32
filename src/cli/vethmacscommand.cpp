#include "clicommands.h"

#include <cstdio>

int runVethMacsCommand(const QStringList &)
{
    std::fputs("kelvaron-cli: this command is not available in this build\n", stderr);
    return 2;
}
