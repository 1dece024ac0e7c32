#pragma once

#include <QString>

// How a command typed into a DUT console becomes the command the board runs:
// it is moved into the DUT's network namespace, ping gets -O (a line for
// every missed reply) and iperf/iperf3 are pinned to the DUT's CPU. Pure
// functions; thread-safe.

enum class ConsoleCommandClass { None, Ping, Iperf };

ConsoleCommandClass classifyConsoleCommand(const QString &command);

// The CPU an iperf of DUT dutNumber (1-based) is pinned to; 1 for numbers
// outside 1..6.
int iperfCpuForDut(int dutNumber);

// "dut<N>".
QString dutNamespace(int dutNumber);

// The command sent to the board for a command typed into the console of DUT
// dutNumber (1-based). Never fails: a namespace prefix that cannot be parsed
// leaves the command as typed (with a log line).
QString rewriteConsoleCommand(int dutNumber, const QString &command);
