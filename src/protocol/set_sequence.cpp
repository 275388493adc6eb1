#include <atomic>

#include "protocol/mgmt.h"

namespace quorix {

namespace {
// Read by request builders and advanced by reply handling; 16 bits wrap by themselves.
std::atomic<uint16_t> g_setSequence{0};
}  // namespace

uint16_t SetSequence() {
  return g_setSequence.load();
}
void AdvanceSetSequence() {
  g_setSequence.fetch_add(1);
}
void ResetSetSequence(uint16_t value) {
  g_setSequence.store(value);
}

}  // namespace quorix
