#pragma once

#include <QStringList>

// The commands of kelvaron-cli. Each takes the arguments after its own name,
// writes its result to stdout and its complaints to stderr, and returns the
// process exit status (0 success, 1 refused input, 2 bad usage).
int runNormalizeCommand(const QStringList &args);
int runScriptCommand(const QStringList &args);
int runVethMacsCommand(const QStringList &args);
