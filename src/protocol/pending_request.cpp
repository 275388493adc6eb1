/*
 * Zeroes the one shared PendingRequest in place, field by field, so references to it stay valid.
 */
#include "protocol/pending_request.h"

namespace quorix {

void ClearPending() {
  PendingRequest& p = Pending();
  for (char& c : p.setTargetMacText) c = 0;
  p.setTargetIp = 0;
  for (char& c : p.upgradeMacText) c = 0;
  p.upgradeAccepted.store(0);
}

}  // namespace quorix
