// The utility's own options in memory, filled from define.ecf at start-up.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "settings/process_state.h"

namespace quorix {

struct Settings {
  uint32_t protocolId = 0;
  uint16_t basePort = 0;
  std::string multicastGroup;  // dotted text, 15 characters in the installed file
  int multicast_interface_on_off = 0;
  int multicast_timer_flag = 0;
  int multicast_timer = 0;
  // Written by the GUI thread, read by the poll worker between passes.
  std::atomic<int> refresh_time{0};

  uint16_t DevicePort() const { return static_cast<uint16_t>(basePort + 2); }
};

}  // namespace quorix
