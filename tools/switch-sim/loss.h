// Deterministic loss: every Nth datagram, a seeded fraction, or both.
#pragma once

#include <cstdint>

namespace quorix::sim {

struct LossPlan {
  uint32_t every = 0;     // drop datagram N, 2N, 3N...; 0 never
  double fraction = 0.0;  // 0 to 1, drawn from the seeded generator
  uint64_t seed = 1;
  uint64_t state = 0;  // generator state; starts from seed on first use
  uint64_t counted = 0;
  bool seeded = false;

  bool Active() const { return every != 0 || fraction > 0.0; }
};

// Counts one datagram and tells whether to drop it. The same plan and seed drop the
// same datagrams on every run.
bool ShouldDrop(LossPlan& plan);

}  // namespace quorix::sim
