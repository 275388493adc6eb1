// The network and broadcast addresses of the PC's own subnets are no switch's: a
// poll sent there reaches every host of the subnet or none, so the commands that
// name one switch by address refuse them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "net/local_address_table.h"

namespace quorix::cli {

// Empty when address (host order) is neither address of a subnet of locals, else
// why it is refused ("10.77.255.255 is the broadcast address of this PC's network
// 10.77.0.0/16, not a switch's").
std::string SubnetEdgeError(uint32_t address, const std::vector<UpgradeAddressRow>& locals);

// The first refused address of addresses against the machine's own subnets; empty
// when none is.
std::string LocalSubnetEdgeError(const std::vector<uint32_t>& addresses);

}  // namespace quorix::cli
