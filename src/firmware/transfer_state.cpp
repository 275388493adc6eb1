/*
 * Returns a session's block position and counters to where they stand before its first block.
 */
#include "firmware/transfer_state.h"

namespace quorix {

void ResetTransferState(TransferState& s) {
  s.dataTickSeen = 0;
  s.finishing = 0;
  s.currentBlock = 0;
  s.fileSize = 0;
  s.retries = 0;
  s.lastBlock = kNoLastBlock;
}

}  // namespace quorix
