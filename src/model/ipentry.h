#pragma once

#include <cstdint>

// Attributes of one address in an IP list.
struct IpEntry {
    std::uint16_t vlanID = 0;     // 0 = untagged
    std::uint16_t ipPort = 0;     // carried through files unchanged
    std::uint8_t subnetSize = 24; // prefix length

    bool operator==(const IpEntry &o) const
    {
        return vlanID == o.vlanID && ipPort == o.ipPort && subnetSize == o.subnetSize;
    }
    bool operator!=(const IpEntry &o) const { return !(*this == o); }
};
