// The record a management reply's header gives before its options are read:
// one reading for the window and the command line alike.
#pragma once

#include <cstdint>
#include <optional>

#include "protocol/device_record.h"
#include "protocol/header.h"

namespace quorix {

// nullopt when the reply is not ours: another protocol identifier or a version
// minor other than 1. The source address stands until option 4 replaces it.
std::optional<DeviceRecord> RecordFromReplyHeader(const MgmtHeader& h, uint32_t sourceHostOrder,
                                                  uint32_t protocolId);

}  // namespace quorix
