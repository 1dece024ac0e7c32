#pragma once

#include "switchconfig.h"

#include <QString>

// The board as the consoles find it in use: configured with the reference
// bench (tests/e2e/data), so that dut1…dut6 exist with their addresses and
// every product namespace answers on its addresses. Only inside the test
// board (BoardShell::available()).
namespace ConsoleBoard {

// Points the settings at the board, resets it and runs the bench's setup
// script there. False with the reason in *why.
bool prepare(SwitchConfig *bench, QString *why);

// Number of processes on the board whose command line holds pattern.
int processCount(const QString &pattern);

} // namespace ConsoleBoard
