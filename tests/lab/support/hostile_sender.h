// What a hostile or broken network sends the utility: error replies, more
// switches than its tables hold, malformed datagrams, and replies from 0.0.0.0
// as a switch sends them while it boots without an address.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace quorix::lab {

using MacBytes = std::array<uint8_t, 6>;

struct ReplyShape {
  uint32_t protocolId = 0;
  MacBytes mac{};
  uint16_t command = 2;  // a discovery answer
  uint8_t result = 0;
  uint16_t sequence = 0;
  std::string systemName;     // option 2, left out when empty
  std::string deviceMessage;  // option 30, left out when empty
};

// A version 2.1 reply: the header and the options asked for.
std::vector<uint8_t> ReplyBytes(const ReplyShape& shape);

// The MAC of switch n of many (n up to 65535), none of them a simulator's.
MacBytes NumberedMac(int n);

// Broken datagrams from the switch with mac: short ones, a foreign protocol,
// options whose lengths lie, an oversized one, texts full of control characters.
std::vector<std::vector<uint8_t>> MalformedDatagrams(uint32_t protocolId, const MacBytes& mac);

// Sends payload by UDP from 0.0.0.0 to 255.255.255.255:port out of device in
// node's namespace. Built by hand on a packet socket: an IP socket would have the
// kernel fill in a source address.
bool SendFromNoAddress(const std::string& node, const std::string& device, uint16_t fromPort,
                       uint16_t port, const std::vector<uint8_t>& payload);

// UDP datagrams with whatever source address the caller names (network order),
// built by hand on one packet socket in node's namespace and framed for the
// Ethernet address toMac: a forger's, on the PC's own link.
class SpoofingSender {
 public:
  SpoofingSender(const std::string& node, const std::string& device, std::vector<uint8_t> toMac);
  ~SpoofingSender();
  SpoofingSender(const SpoofingSender&) = delete;
  SpoofingSender& operator=(const SpoofingSender&) = delete;
  bool ok() const { return fd_ >= 0; }
  bool Send(uint32_t source, uint16_t fromPort, uint32_t destination, uint16_t port,
            const std::vector<uint8_t>& payload);

 private:
  int fd_ = -1;
  int ifindex_ = 0;
  std::vector<uint8_t> toMac_;
};

}  // namespace quorix::lab
