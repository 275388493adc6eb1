// What the last change request and the running upgrade addressed, so that reply
// handling can recognise their answers.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace quorix {

struct PendingRequest {
  char setTargetMacText[16] = {};
  uint32_t setTargetIp = 0;
  char upgradeMacText[16] = {};
  // Written by reply handling on the GUI thread, read by the upgrade flow.
  std::atomic<uint16_t> upgradeAccepted{0};
};

PendingRequest& Pending();
void ClearPending();

// Set by reply handling when a discovery reply comes from the upgrade target.
std::atomic<uint16_t>& UpgradedDeviceSeen();

}  // namespace quorix
