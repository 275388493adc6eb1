// The address rules: those of addresses typed into the device-operation dialogs
// (a class A, B or C host address, a mask, a gateway, and how they fit
// together), and whether an address can be one switch's own at all. Pure
// functions of host-order values (the first dotted octet is bits 31-24).
#pragma once

#include <cstdint>

namespace quorix {

// A host of class A (not 0 or 127), B or C: neither its network's nor its
// broadcast address.
bool IsValidHostAddress(uint32_t address);
bool IsValidMaskOctets(uint32_t mask);
bool IsValidGatewayOctet(uint32_t gateway);
bool IsHostPartValid(uint32_t address, uint32_t mask);
bool IsGatewayInSubnet(uint32_t address, uint32_t gateway, uint32_t mask);
bool IsContiguousMask(uint32_t mask);

// Looser than the entry rules, for addresses a switch reports or a page is
// opened at: false for 0.0.0.0/8 ("this network", 0.0.0.0 itself included),
// loopback 127.0.0.0/8, multicast and the reserved range above it up to and
// including 255.255.255.255.
bool IsUsableHostAddress(uint32_t address);

}  // namespace quorix
