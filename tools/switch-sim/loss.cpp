/*
 * Decides for one datagram at a time whether a plan loses it, by count, by seeded draw, or both.
 */
#include "loss.h"

namespace quorix::sim {

namespace {
// splitmix64: small, seedable and the same everywhere.
uint64_t Next(uint64_t& s) {
  uint64_t z = (s += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}
}  // namespace

bool ShouldDrop(LossPlan& plan) {
  ++plan.counted;
  bool drop = plan.every != 0 && plan.counted % plan.every == 0;
  if (plan.fraction > 0.0) {
    if (!plan.seeded) {
      plan.state = plan.seed;
      plan.seeded = true;
    }
    // The top 53 bits scaled by 2^-53 give a value in [0, 1), so fraction 1.0 drops everything.
    double u = static_cast<double>(Next(plan.state) >> 11) * (1.0 / 9007199254740992.0);
    if (u < plan.fraction) drop = true;
  }
  return drop;
}

}  // namespace quorix::sim
