// What the last change request and the running upgrade addressed, so that reply
// handling can recognise their answers.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "protocol/process_state.h"

namespace quorix {

struct PendingRequest {
  char setTargetMacText[16] = {};
  uint32_t setTargetIp = 0;
  char upgradeMacText[16] = {};
  // Written by reply handling on the GUI thread, read by the upgrade flow.
  std::atomic<uint16_t> upgradeAccepted{0};
};

void ClearPending();

}  // namespace quorix
