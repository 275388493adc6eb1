// The protocol layer's process-wide state: what the last change request and the
// running upgrade addressed, whether the upgraded switch was seen again, and the
// sequence counter of change requests and the upgrade trigger. Each lives for
// the whole run; tests reset them with ResetProcessState().
#pragma once

#include <atomic>
#include <cstdint>

namespace quorix {

struct PendingRequest;

PendingRequest& Pending();
// Set by reply handling when a discovery reply comes from the upgrade target.
std::atomic<uint16_t>& UpgradedDeviceSeen();

// Read by request builders and advanced by reply handling; wraps at 65536.
uint16_t CurrentSetSequence();
void AdvanceSetSequence();
void ResetSetSequence(uint16_t value = 0);

}  // namespace quorix
