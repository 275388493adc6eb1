// A management reply read the one way the window and the command line share:
// the filters, the record its header gives, its options and the switch's error
// text. What each does with it (the window's tables, a command's own list) is
// theirs.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "protocol/device_record.h"
#include "protocol/header.h"

namespace quorix {

// nullopt when the reply is not ours: another protocol identifier or a version
// minor other than 1. The source address stands until option 4 replaces it.
std::optional<DeviceRecord> RecordFromReplyHeader(const MgmtHeader& h, uint32_t sourceHostOrder,
                                                  uint32_t protocolId);

struct ManagementReply {
  // The header's record; for a reply of version major 2 its options read into it
  // (others are recorded from their header alone).
  DeviceRecord record{};
  uint16_t command = 0;
  uint8_t result = 0;
  uint16_t sequence = 0;
  // The switch's error text when result is not 0 (version 2), as its box shows it.
  std::string errorText;
};

// Reads a datagram of length bytes from the buffer, zero past the end, from the
// source address given in host order; nullopt when it is not a reply of ours.
std::optional<ManagementReply> ReadManagementReply(const std::array<uint8_t, kDatagramSize>& buffer,
                                                   size_t length, uint32_t sourceHostOrder,
                                                   uint32_t protocolId);
// The same for a datagram anywhere: at most kDatagramSize bytes are read, from a
// zeroed copy.
std::optional<ManagementReply> ReadManagementReply(std::span<const uint8_t> datagram,
                                                   uint32_t sourceHostOrder, uint32_t protocolId);

}  // namespace quorix
