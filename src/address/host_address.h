// Whether an IPv4 address can be one switch's own address.
#pragma once

#include <cstdint>

namespace quorix {

// False for 0.0.0.0/8 ("this network", 0.0.0.0 itself included), loopback
// 127.0.0.0/8, multicast and the reserved range above it up to and including
// 255.255.255.255. Address in host order.
bool IsUsableHostAddress(uint32_t address);

}  // namespace quorix
