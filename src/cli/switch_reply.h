// A switch's management reply read into a record, with the same filters and
// decoding rules as the window's reply reception, but without its tables: the
// command line keeps its own, unbounded list.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "protocol/device_record.h"

namespace quorix::cli {

struct SwitchReply {
  DeviceRecord record{};
  uint16_t command = 0;
  uint8_t result = 0;
  uint16_t sequence = 0;
  // The switch's error text when result is not 0, as the window's box shows it.
  std::string errorText;
};

// nullopt when the datagram is not a reply of ours: another protocol identifier
// or a version minor other than 1.
std::optional<SwitchReply> ReadSwitchReply(std::span<const uint8_t> datagram,
                                           uint32_t sourceHostOrder, uint32_t protocolId);

}  // namespace quorix::cli
