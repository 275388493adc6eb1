/*
 * Judges an address by its first octet alone, without a mask.
 */
#include "address/host_address.h"

namespace quorix {

bool IsUsableHostAddress(uint32_t address) {
  const uint32_t first = address >> 24;
  return first != 0 && first != 127 && first < 224;
}

}  // namespace quorix
