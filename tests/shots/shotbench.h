#pragma once

#include "switchconfig.h"

// The bench the editing-dialog pictures show: DUT1 with two veth addresses
// (one on VLAN 100), an eth address on /16, three products, two routes, a
// custom port MAC and static ARP entries. It lives for the whole program, as
// a tab's bench outlives its dialogs.
SwitchConfig &shotBench();
