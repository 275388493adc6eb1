/*
 * Decides which options a change request may set: option n is bit n-1 of the bitmap.
 */
#include "sim_switch.h"

namespace quorix::sim {

void EffectiveSettable(const SimSwitch& sw, uint32_t out[4]) {
  for (int i = 0; i < 4; ++i) out[i] = 0;
  if (sw.sendSettable) {
    for (int i = 0; i < 4; ++i) out[i] = sw.settable[i];
  } else if (sw.revision == 1) {
    out[0] = 0x1FF;  // options 1-9
  } else if (sw.revision == 2) {
    // With no bitmap to send, a revision other than 1 or 2 leaves all bits zero, so Allows refuses
    // everything.
    out[0] = 0x3FF;  // options 1-10
  }
}

bool Allows(const SimSwitch& sw, unsigned option) {
  uint32_t bits[4];
  EffectiveSettable(sw, bits);
  auto bit = [&](unsigned b) { return b < 128 && (bits[b / 32] >> (b % 32) & 1u) != 0; };
  if (option == 10) return bit(9) || bit(32);  // bit 32 is the three-way IP mode choice
  return option >= 1 && option <= 128 && bit(option - 1);
}

}  // namespace quorix::sim
