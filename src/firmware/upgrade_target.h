// The switch an upload is aimed at and the image it sends.
#pragma once

#include <cstdint>
#include <string>

#include "firmware/process_state.h"

namespace quorix {

struct UpgradeTarget {
  uint32_t ipAddress = 0;   // host order
  uint32_t subnetMask = 0;  // host order; the TFTP send picks its interface with it
  std::string firmwarePath;
};

}  // namespace quorix
