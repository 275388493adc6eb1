#include "lab/support/hostile_sender.h"

#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <utility>

#include "lab/support/lab_support.h"
#include "protocol/mgmt.h"

namespace quorix::lab {
namespace {

void Put16(std::vector<uint8_t>& d, uint16_t v) {
  d.push_back(static_cast<uint8_t>(v >> 8));
  d.push_back(static_cast<uint8_t>(v));
}

void PutOption(std::vector<uint8_t>& d, uint16_t type, const std::string& value) {
  Put16(d, type);
  // The length counts the option's own 4 bytes of type and length, so "mangled" with 7 characters
  // is stored as 11.
  Put16(d, static_cast<uint16_t>(4 + value.size()));
  d.insert(d.end(), value.begin(), value.end());
}

// One's complement sum of 16-bit words, as IP headers use. The carry is folded in a loop because
// one fold can carry again: 0x1FFFF becomes 0x10000, then 1.
uint16_t InternetChecksum(const uint8_t* data, size_t length) {
  uint32_t sum = 0;
  for (size_t i = 0; i + 1 < length; i += 2) sum += uint32_t{data[i]} << 8 | data[i + 1];
  if (length % 2) sum += uint32_t{data[length - 1]} << 8;
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

}  // namespace

std::vector<uint8_t> ReplyBytes(const ReplyShape& shape) {
  MgmtHeader h;
  h.versionMajor = 2;
  h.versionMinor = 1;
  h.versionRevision = 2;
  std::memcpy(h.targetMac, shape.mac.data(), 6);
  h.command = shape.command;
  h.result = shape.result;
  h.protocolId = shape.protocolId;
  h.sequence = shape.sequence;
  std::vector<uint8_t> d(kHeaderSize);
  EncodeHeader(h, d);
  if (!shape.systemName.empty()) PutOption(d, kOptSystemName, shape.systemName);
  if (!shape.deviceMessage.empty()) PutOption(d, kOptDeviceMessage, shape.deviceMessage);
  return d;
}

MacBytes NumberedMac(int n) {
  // The number fills the last two bytes: 300 gives 0x01, 0x2C. Above 65535 the addresses repeat.
  return {0x02, 0x66, 0x00, 0x77, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
}

std::vector<std::vector<uint8_t>> MalformedDatagrams(uint32_t protocolId, const MacBytes& mac) {
  ReplyShape base{protocolId, mac};
  // Must not be empty, or there would be no option whose length the loop below can overwrite.
  base.systemName = "mangled";
  const std::vector<uint8_t> good = ReplyBytes(base);
  std::vector<std::vector<uint8_t>> out;
  out.push_back({});
  out.push_back({0x00});
  out.push_back(std::vector<uint8_t>(good.begin(), good.begin() + 19));  // cut in the identifier
  out.push_back(std::vector<uint8_t>(good.begin(), good.begin() + 39));
  // The true length is 11. Values 0, 1 and 3 are less than the option's own 4 bytes, 5 leaves six
  // characters to be taken for another option, and 200 and 65535 reach past the end.
  for (uint16_t lie : {0, 1, 3, 5, 200, 0xFFFF}) {  // the option's length field
    std::vector<uint8_t> d = good;
    d[kHeaderSize + 2] = static_cast<uint8_t>(lie >> 8);
    d[kHeaderSize + 3] = static_cast<uint8_t>(lie);
    out.push_back(d);
  }
  std::vector<uint8_t> foreign = good;
  // Flipping the bits makes the byte differ whatever protocol id was passed in.
  foreign[16] ^= 0xFF;
  out.push_back(foreign);
  std::vector<uint8_t> minor0 = good;
  minor0[3] = 0;
  out.push_back(minor0);
  std::vector<uint8_t> legacy = good;
  legacy[1] = 1;
  out.push_back(legacy);
  std::vector<uint8_t> huge = good;
  huge.resize(3000, 0xAB);  // past the 1500 bytes that are read
  out.push_back(huge);
  ReplyShape noisy = base;
  noisy.result = 255;
  // These 908 characters make an option length of 912, so both length bytes are in use.
  noisy.deviceMessage = std::string(900, '\n') + "\r\n\x1b[2J\t\x7f";
  out.push_back(ReplyBytes(noisy));
  return out;
}

SpoofingSender::SpoofingSender(const std::string& node, const std::string& device,
                               std::vector<uint8_t> toMac)
    : toMac_(std::move(toMac)) {
  fd_ = SocketIn(node, AF_PACKET, SOCK_DGRAM, htons(ETH_P_IP));
  if (fd_ < 0) return;
  // The index is looked up on the socket, so in the node's namespace.
  ifreq ifr{};
  std::strncpy(ifr.ifr_name, device.c_str(), IFNAMSIZ - 1);
  if (toMac_.size() != 6 || ioctl(fd_, SIOCGIFINDEX, &ifr) != 0) {
    close(fd_);
    fd_ = -1;
    return;
  }
  ifindex_ = ifr.ifr_ifindex;
}

SpoofingSender::~SpoofingSender() {
  if (fd_ >= 0) close(fd_);
}

bool SpoofingSender::Send(uint32_t source, uint16_t fromPort, uint32_t destination, uint16_t port,
                          const std::vector<uint8_t>& payload) {
  if (fd_ < 0) return false;
  const size_t udpLength = 8 + payload.size();
  std::vector<uint8_t> packet(20 + udpLength);
  uint8_t* ip = packet.data();
  ip[0] = 0x45;
  ip[2] = static_cast<uint8_t>(packet.size() >> 8);
  ip[3] = static_cast<uint8_t>(packet.size());
  ip[8] = 64;
  ip[9] = IPPROTO_UDP;
  std::memcpy(ip + 12, &source, 4);
  std::memcpy(ip + 16, &destination, 4);
  const uint16_t sum = InternetChecksum(ip, 20);
  ip[10] = static_cast<uint8_t>(sum >> 8);
  ip[11] = static_cast<uint8_t>(sum);
  uint8_t* udp = ip + 20;
  udp[0] = static_cast<uint8_t>(fromPort >> 8);
  udp[1] = static_cast<uint8_t>(fromPort);
  udp[2] = static_cast<uint8_t>(port >> 8);
  udp[3] = static_cast<uint8_t>(port);
  udp[4] = static_cast<uint8_t>(udpLength >> 8);
  udp[5] = static_cast<uint8_t>(udpLength);
  // A UDP checksum of 0 means none.
  std::memcpy(udp + 8, payload.data(), payload.size());
  sockaddr_ll to{};
  to.sll_family = AF_PACKET;
  to.sll_protocol = htons(ETH_P_IP);
  to.sll_ifindex = ifindex_;
  to.sll_halen = 6;
  std::memcpy(to.sll_addr, toMac_.data(), 6);
  const ssize_t n =
      sendto(fd_, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  return n == static_cast<ssize_t>(packet.size());
}

bool SendFromNoAddress(const std::string& node, const std::string& device, uint16_t fromPort,
                       uint16_t port, const std::vector<uint8_t>& payload) {
  SpoofingSender sender(node, device, std::vector<uint8_t>(6, 0xFF));
  return sender.Send(0, fromPort, 0xFFFFFFFFu, port, payload);
}

}  // namespace quorix::lab
