// A switch's management reply read by the window's own reader
// (ReadManagementReply), into a record for the command line's own, unbounded
// list instead of the window's tables.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "protocol/reply_record.h"

namespace quorix::cli {

using SwitchReply = ManagementReply;

// nullopt when the datagram is not a reply of ours: another protocol identifier
// or a version minor other than 1.
std::optional<SwitchReply> ReadSwitchReply(std::span<const uint8_t> datagram,
                                           uint32_t sourceHostOrder, uint32_t protocolId);

}  // namespace quorix::cli
