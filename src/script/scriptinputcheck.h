#pragma once

#include "switchconfig.h"

#include <QString>
#include <QStringList>

// Values of a test bench go into a bash script as they stand, so every one of
// them is checked before a script is built or anything is uploaded.

// The dotted-quad check used wherever an IPv4 address is validated, over the
// whole text (a trailing line feed does not pass).
bool isValidIpv4(const QString &address);

// One line per value that must not reach a script, naming where it sits
// ("DUT3 veth: 192.168.1.2; reboot"); control characters are shown escaped so
// that each finding stays on one line. Empty when the test bench is safe.
// Checked: the switch IP, the keys of the host list and of every DUT's veth,
// eth and product lists, the four fields of every route and the non-empty
// static ARP keys as IPv4; non-empty static ARP MACs and ethMAC as MACs.
QStringList unsafeScriptValues(const SwitchConfig &config);
