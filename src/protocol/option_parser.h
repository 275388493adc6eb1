// The reading of a received datagram's options into a device record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "protocol/device_record.h"

namespace quorix {

// Why the reading of a datagram's options stopped.
enum class ParseStatus {
  Complete,        // every option up to the received length was read
  CutOption,       // the datagram ends inside an option (its head or a fixed-size value)
  LengthTooShort,  // a by-length option's length is below its 4-byte head
  OptionPastEnd,   // a by-length option's length runs past the end of the datagram
};

struct ParseResult {
  ParseStatus status = ParseStatus::Complete;
  size_t options = 0;  // the options read before it stopped
};

// Reads the options after the header of a received datagram of `length` bytes
// (the whole datagram, header included) into record, by the option table. What
// came before a malformed option is kept.
ParseResult ParseOptions(std::span<const uint8_t> datagram, size_t length, DeviceRecord& record);

// "Device return : %s" with the first 40 characters of option 30, or
// "Device return : unknow error" when there is none.
std::string ParseDeviceMessage(std::span<const uint8_t> datagram, size_t length);

}  // namespace quorix
