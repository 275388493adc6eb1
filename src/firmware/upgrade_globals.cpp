/*
 * Holds one upgrade target and one transfer state for the whole process, each built on first use
 * and shared by reference.
 */
#include "firmware/transfer_state.h"
#include "firmware/upgrade_target.h"

namespace quorix {

UpgradeTarget& CurrentUpgradeTarget() {
  static UpgradeTarget target;
  return target;
}

TransferState& CurrentTransfer() {
  static TransferState state;
  return state;
}

void ResetTransferState(TransferState& s) {
  s.dataTickSeen = 0;
  s.finishing = 0;
  s.currentBlock = 0;
  s.fileSize = 0;
  s.retries = 0;
  s.lastBlock = kNoLastBlock;
}

}  // namespace quorix
