#pragma once

#include "switchconfig.h"

#include <QString>
#include <QStringList>

// Values of a test bench go into a bash script as they stand, so every one of
// them is checked before a script is built or anything is uploaded.

// The dotted-quad check used wherever an IPv4 address is validated, over the
// whole text (a trailing line feed does not pass). An octet written with a
// leading zero (192.168.010.1) fails: iproute2, nft and the C resolver read it
// as octal, so the board would use 192.168.8.1 while the tool shows 010.
bool isValidIpv4(const QString &address);

// True for a switch IP that the C resolver would take as a numeric address
// other than the one shown: any all-numeric form (decimal, octal or hex parts,
// one to four of them, as inet_aton reads them) that is not a plain dotted
// quad. 192.168.010.1 would reach 192.168.8.1, 3232235777 192.168.1.1. A
// host name (board.local) is not one of them.
bool isMisreadNumericAddress(const QString &address);

// One line per value that must not reach a script, naming where it sits
// ("DUT3 veth: 192.168.1.2; reboot"); control characters are shown escaped so
// that each finding stays on one line. Empty when the test bench is safe.
// Checked as IPv4: the keys of the host list and of every DUT's veth, eth and
// product lists, the four fields of every route and the non-empty static ARP
// keys. Not checked: the switch IP, which is only the address we connect to
// (it may be a host name), and the MACs, which the generator leaves out of
// the script when they fail the MAC check (see macsLeftOut).
QStringList unsafeScriptValues(const SwitchConfig &config);

// One line per non-empty MAC that the generator leaves out of the script
// because it fails the MAC check (ethMAC and static ARP MACs with a non-empty
// IP), in the same form as unsafeScriptValues. The caller tells the user.
QStringList macsLeftOut(const SwitchConfig &config);
