/*
 * Checks addresses by bit masks on host-order values, without keeping state. The class rules take
 * the host part from the leading bits, while the subnet rules take it from the mask given, so an
 * address may pass one and fail the other.
 */
#include "address/address_rules.h"

namespace quorix {

namespace {

uint32_t FirstOctet(uint32_t address) {
  return address >> 24;
}

}  // namespace

bool IsValidHostAddress(uint32_t address) {
  uint32_t first = FirstOctet(address);
  uint32_t hostMask;
  if ((address & 0x80000000u) == 0) {
    if (first == 0 || first == 127) return false;
    hostMask = 0x00FFFFFFu;
  } else if ((address & 0xC0000000u) == 0x80000000u) {
    hostMask = 0x0000FFFFu;
  } else if ((address & 0xE0000000u) == 0xC0000000u) {
    hostMask = 0x000000FFu;
  } else {
    return false;
  }
  uint32_t host = address & hostMask;
  return host != 0 && host != hostMask;
}

bool IsValidMaskOctets(uint32_t mask) {
  return FirstOctet(mask) != 0 && (mask & 0xFFu) != 0xFFu;
}

bool IsValidGatewayOctet(uint32_t gateway) {
  return FirstOctet(gateway) <= 222;
}

bool IsHostPartValid(uint32_t address, uint32_t mask) {
  // A full mask leaves no host bits, so the test below would reject every address.
  if (mask == 0xFFFFFFFFu) return true;
  uint32_t host = address & ~mask;
  return host != ~mask && host != 0;
}

bool IsGatewayInSubnet(uint32_t address, uint32_t gateway, uint32_t mask) {
  return gateway == 0 || (address & mask) == (gateway & mask);
}

bool IsContiguousMask(uint32_t mask) {
  bool zeroSeen = false;
  for (int bit = 31; bit >= 0; --bit) {
    bool one = (mask >> bit & 1u) != 0;
    if (!one) {
      zeroSeen = true;
    } else if (zeroSeen) {
      return false;
    }
  }
  return true;
}

bool IsUsableHostAddress(uint32_t address) {
  const uint32_t first = FirstOctet(address);
  return first != 0 && first != 127 && first < 224;
}

}  // namespace quorix
