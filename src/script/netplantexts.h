#pragma once

#include <QString>

// The texts that move the board's management address: a netplan file for
// br0 and the bash script that installs it and reboots.

// 36:b0: followed by the first four MD5 bytes of the address; the same address
// always gives the same bridge MAC.
QString deriveBridgeMac(const QString &address);

// /etc/netplan/01-netcfg.yaml for br0 over eth0 with address/24.
QString buildNetplanConfig(const QString &address);

// /tmp/apply_network.sh: writes the netplan file (keeping a .bak), checks it,
// prints "FLAG:Apply network configuration" and reboots. The caller has
// checked address as IPv4 before.
QString buildApplyScript(const QString &address);
