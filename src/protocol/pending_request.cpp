#include "protocol/pending_request.h"

namespace quorix {

PendingRequest& Pending() {
  static PendingRequest pending;
  return pending;
}

void ClearPending() {
  PendingRequest& p = Pending();
  for (char& c : p.setTargetMacText) c = 0;
  p.setTargetIp = 0;
  for (char& c : p.upgradeMacText) c = 0;
  p.upgradeAccepted.store(0);
}

std::atomic<uint16_t>& UpgradedDeviceSeen() {
  static std::atomic<uint16_t> seen{0};
  return seen;
}

}  // namespace quorix
