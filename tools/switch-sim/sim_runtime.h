// The simulator's sockets and event loop: one management socket on
// 0.0.0.0:basePort+2, one TFTP socket on port 69, optionally one status site, all
// driven by one epoll loop until SIGTERM, SIGINT or the run time ends.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "sim_switch.h"

namespace quorix::sim {

struct SimOptions {
  uint32_t protocolId = 0;
  uint16_t basePort = 0;
  uint32_t group = 0;  // host order; 0: no multicast
  std::string recordPath;
  std::string storeDir;
  int64_t runSeconds = -1;  // -1: until a signal
  uint16_t tftpPort = 69;
  uint16_t httpPort = 0;  // 0: no status site
  std::string interface;  // confine every socket to this interface
  uint32_t bindIp = 0;    // bind the sockets here instead of 0.0.0.0 (unicast only)
  std::string addDevice;  // add missing switch addresses to this device (needs root)
  bool quiet = false;
  const std::atomic<bool>* stop = nullptr;  // checked every tick; for tests
};

// Runs until stopped; returns the process exit code.
int RunSimulator(const SimOptions& options, std::vector<SimSwitch>& switches);

}  // namespace quorix::sim
