#pragma once

#include "dutconfig.h"
#include "iplist.h"

#include <QString>

#include <array>

constexpr int DUT_COUNT = 6;

// One test bench: the board's management IP, the host PC's addresses and six
// DUT slots. A new record has its slots named dut1..dut6; use
// KelvaronSettings::defaultSwitchConfig for one with the default switch IP.
struct SwitchConfig {
    QString ip;
    IpList pc;
    std::array<DutConfig, DUT_COUNT> duts;

    SwitchConfig()
    {
        for (int i = 0; i < DUT_COUNT; ++i)
            duts[static_cast<std::size_t>(i)].setNamesForIndex(i);
    }

    bool operator==(const SwitchConfig &o) const { return ip == o.ip && pc == o.pc && duts == o.duts; }
    bool operator!=(const SwitchConfig &o) const { return !(*this == o); }
};
