#include "protocol/process_state.h"

#include "protocol/pending_request.h"

namespace quorix {

namespace {
// 16 bits wrap by themselves.
std::atomic<uint16_t> g_setSequence{0};
}  // namespace

PendingRequest& Pending() {
  static PendingRequest pending;
  return pending;
}

std::atomic<uint16_t>& UpgradedDeviceSeen() {
  static std::atomic<uint16_t> seen{0};
  return seen;
}

uint16_t CurrentSetSequence() {
  return g_setSequence.load();
}
void AdvanceSetSequence() {
  g_setSequence.fetch_add(1);
}
void ResetSetSequence(uint16_t value) {
  g_setSequence.store(value);
}

}  // namespace quorix
