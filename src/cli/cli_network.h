// The command line's network: the socket set of every local address, made once at
// start, installed as the process's sender, and one wait that reads what arrives on
// its sockets. Nothing is delivered through window messages: the command's own loop
// waits on the sockets.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "net/interface_tables.h"
#include "net/interface_watcher.h"
#include "net/socket_set.h"
#include "net/transport.h"

namespace quorix {
struct Settings;
}

namespace quorix::cli {

using SteadyClock = std::chrono::steady_clock;

class CliNetwork {
 public:
  using Handler = std::function<void(std::span<const uint8_t> datagram, uint32_t sourceHostOrder)>;

  explicit CliNetwork(const Settings& settings);
  ~CliNetwork();
  CliNetwork(const CliNetwork&) = delete;
  CliNetwork& operator=(const CliNetwork&) = delete;

  // Local IPv4 addresses that got sockets (host order), with their masks.
  struct LocalAddress {
    uint32_t address = 0;
    uint32_t mask = 0;
  };
  std::vector<LocalAddress> Addresses() const;
  // True when address (host order) lies in the subnet of a local address.
  bool IsLocalSubnet(uint32_t address) const;

  // Waits until something arrives or until is reached (or a signal interrupts the
  // wait), then reads every queued datagram: management ones go to onMgmt, those of
  // the TFTP sockets to onTftp. One wait per call; callers loop.
  void WaitOnce(SteadyClock::time_point until, const Handler& onMgmt, const Handler& onTftp);

  SocketSet& Set() { return set_; }

 private:
  SocketSet set_;
  SystemInterfaceTables tables_;
  InterfaceWatcher watcher_;
  Transport* previous_;
};

}  // namespace quorix::cli
