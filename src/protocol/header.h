// The management protocol's 40-byte header: the request and reply codes, its
// fields and their encoding (big-endian on the wire).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace quorix {

inline constexpr size_t kHeaderSize = 40;
inline constexpr size_t kDatagramSize = 1500;

// Request codes.
enum Command : uint16_t {
  kCmdDiscovery = 1,
  kCmdSetFromDiscovery = 3,
  kCmdPoll = 5,
  kCmdSetFromMonitor = 7,
  kCmdUpgradeTrigger = 10,
  kCmdSetLoader = 14,
};

// Reply codes the utility tells apart.
enum Reply : uint16_t {
  kReplyDiscovery = 2,
  kReplySetFromDiscovery = 4,
  kReplySetFromMonitor = 8,
  kReplyNoTableChange = 9,
  kReplyUpgradeTrigger = 11,
  kReplyLoader = 12,
  kReplySetLoader = 15,
};

struct MgmtHeader {
  uint16_t versionMajor = 0;
  uint16_t versionMinor = 0;
  uint8_t targetMac[6] = {};
  uint16_t versionRevision = 0;
  uint16_t command = 0;
  uint16_t result = 0;  // byte 15 carries the code
  uint32_t protocolId = 0;
  uint8_t senderMac[6] = {};
  uint16_t sequence = 0;
};

// Writes the 40 header bytes (reserved bytes zero) at the start of out; returns 40,
// or 0 when out is shorter than a header.
size_t EncodeHeader(const MgmtHeader& h, std::span<uint8_t> out);
// Decodes a header; bytes beyond data read as zero. `result` takes byte 15 only:
// byte 14 is not part of the code.
MgmtHeader DecodeHeader(std::span<const uint8_t> data);

// Where the fields written into an encoded datagram sit.
inline constexpr size_t kSenderMacOffset = 20;
inline constexpr size_t kSequenceOffset = 26;

// Writes the sender MAC into bytes 20-25 of an encoded datagram (as much of it as
// the datagram holds): each copy of a request carries the MAC of the interface
// it leaves by.
void WriteSenderMac(std::span<uint8_t> datagram, std::span<const uint8_t, 6> mac);
// Writes the sequence into bytes 26-27 of an encoded datagram; nothing when the
// datagram is shorter than that.
void WriteSequence(std::span<uint8_t> datagram, uint16_t sequence);

// A request header: versionMajor 2, the protocol identifier, the command, all else 0.
size_t BuildHeader(std::span<uint8_t> out, uint16_t command, uint32_t protocolId);

}  // namespace quorix
