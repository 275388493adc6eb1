// The state of a firmware upload; each upload session has its own.
#pragma once

#include <cstdint>

#include "firmware/process_state.h"

namespace quorix {

inline constexpr uint16_t kNoLastBlock = 0xFFFF;
// Block numbers are 16 bits and start at 1: 65535 blocks, the last one short.
inline constexpr uint32_t kMaxFirmwareSize = 65535u * 512u - 1u;  // 33,553,919 bytes

struct TransferState {
  uint32_t fileSize = 0;
  uint32_t bytesSent = 0;  // each block counted once, resends not
  uint16_t currentBlock = 0;
  uint16_t lastBlock = kNoLastBlock;
  uint32_t retries = 0;
  uint16_t dataTickSeen = 0;
  uint16_t finishing = 0;
  uint32_t wrqRetries = 0;
  uint16_t wrqTickSeen = 0;
};

// Resets everything but bytesSent and the write-request counters.
void ResetTransferState(TransferState& s);

}  // namespace quorix
