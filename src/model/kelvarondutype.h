#pragma once

// Selects one list of a test bench.
enum KelvaronDUTType {
    PC = 0,      // SwitchConfig::pc, DUT index -1
    VETH = 1,    // DutConfig::veth
    ROUTE = 2,   // DutConfig::route
    ETH = 3,     // DutConfig::eth
    PRODUCT = 4, // DutConfig::product
};
