// Helpers for lab test binaries: which lab we are in, sockets opened inside a
// switch node's namespace, simple UDP peers and commands run in the lab.
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorix::lab {

// "qx-<suffix>-<node>" of the lab named by QUORIX_LAB_SUFFIX.
std::string Namespace(const std::string& node);
// True when the calling thread is in the lab's PC namespace.
bool InLabPc();
// Runs a shell command; with node set, inside that node's namespace. Returns
// its exit status.
int Shell(const std::string& command, const std::string& node = "");
// The MAC address of a device in the PC namespace (from sysfs).
std::vector<uint8_t> PcMac(const std::string& device);

// Opens a socket inside node's namespace (a UDP socket unless told otherwise);
// the calling thread stays in its own. -1 on failure.
int SocketIn(const std::string& node, int domain = AF_INET, int type = SOCK_DGRAM,
             int protocol = 0);

uint32_t Ip(const char* dotted);  // network order
std::string Dotted(uint32_t networkOrder);

struct Datagram {
  std::vector<uint8_t> bytes;
  uint32_t from = 0;  // network order
  uint16_t fromPort = 0;
};

// A UDP socket standing in for a switch, made inside a node's namespace.
class Peer {
 public:
  // Binds address:port (network-order address; 0 for any).
  Peer(const std::string& node, uint32_t address, uint16_t port);
  ~Peer();
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;
  bool ok() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // Joins group on the node's interface that holds local (network order).
  bool Join(const char* group, uint32_t local);
  bool SendTo(uint32_t address, uint16_t port, const std::vector<uint8_t>& bytes);
  // Sends with the given local source address (IP_PKTINFO).
  bool SendFrom(uint32_t source, uint32_t address, uint16_t port,
                const std::vector<uint8_t>& bytes);
  std::optional<Datagram> Receive(std::chrono::milliseconds wait);
  // Everything that arrives until nothing more comes for quiet.
  std::vector<Datagram> ReceiveAll(std::chrono::milliseconds quiet);

 private:
  int fd_ = -1;
};

}  // namespace quorix::lab
