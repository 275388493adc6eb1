// The texts of the switches' result codes.
#pragma once

#include <cstdint>
#include <string>

namespace quorix {

// The box text for a non-zero result code (result 255 is built by ParseDeviceMessage).
std::string ResultMessage(uint8_t result);

}  // namespace quorix
