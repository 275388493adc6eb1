// The reading of a received datagram's options into a device record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "protocol/device_record.h"

namespace quorix {

// Reads the options after the header of a received datagram of `length` bytes
// (the whole datagram, header included) into record. Always returns 1.
int ParseOptions(std::span<const uint8_t> datagram, size_t length, DeviceRecord& record);

// "Device return : %s" with the first 40 characters of option 30, or
// "Device return : unknow error" when there is none.
std::string ParseDeviceMessage(std::span<const uint8_t> datagram, size_t length);

}  // namespace quorix
