// The management protocol's wire format: a 40-byte header and type-length-value
// options, big-endian on the wire.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "protocol/device_record.h"
#include "protocol/process_state.h"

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

enum Option : uint16_t {
  kOptProductName = 1,
  kOptSystemName = 2,
  kOptLocation = 3,
  kOptIpAddress = 4,
  kOptSubnetMask = 5,
  kOptGateway = 6,
  kOpt7 = 7,
  kOptNewPassword = 8,
  kOptPassword = 9,
  kOptIpMode = 10,
  kOpt21 = 21,
  kOptGroupInterval = 22,
  kOpt24 = 24,
  kOpt26 = 26,
  kOptUpgradeWaitA = 27,
  kOptUpgradeWaitB = 28,
  kOptDeviceMessage = 30,
  kOptSettable = 129,
};

// The IP mode change code of a change request.
enum IpModeChange : int { kChangeNone = 0, kChangeToStatic = 1, kChangeToDynamic = 2 };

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

// Writes the sender MAC into bytes 20-25 of an encoded datagram (as much of it as
// the datagram holds): each copy of a request carries the MAC of the interface
// it leaves by.
void WriteSenderMac(std::span<uint8_t> datagram, std::span<const uint8_t, 6> mac);

// A request header: versionMajor 2, the protocol identifier, the command, all else 0.
size_t BuildHeader(std::span<uint8_t> out, uint16_t command, uint32_t protocolId);

// The options of a configuration or DHCP refresh request, in the wire order.
// Says what was written: the length, and the address the switch is asked to
// take when option 4 went (reply handling finds the moved switch by it).
struct SetOptionsWritten {
  size_t length = 0;
  bool wroteIpAddress = false;
  uint32_t ipAddress = 0;  // the record's address, host order
};
SetOptionsWritten BuildSetOptions(std::span<uint8_t> out, DeviceRecord record, int change);

// Option 9 (current password) when bit 8 allows it, then option 8 (new password)
// when it is not empty and bit 7 allows it. Returns the bytes written.
size_t BuildPasswordOptions(std::span<uint8_t> out, const DeviceRecord& record);

// Appends one text option; false when out has no room.
bool WriteTextOption(std::span<uint8_t> out, size_t& pos, uint16_t type, std::string_view text);

// Reads the options after the header of a received datagram of `length` bytes
// (the whole datagram, header included) into record. Always returns 1.
int ParseOptions(std::span<const uint8_t> datagram, size_t length, DeviceRecord& record);

// "Device return : %s" with the first 40 characters of option 30, or
// "Device return : unknow error" when there is none.
std::string ParseDeviceMessage(std::span<const uint8_t> datagram, size_t length);

// The box text for a non-zero result code (result 255 is built by ParseDeviceMessage).
std::string ResultMessage(uint8_t result);

// "%02x" x 6.
std::string MacToText(std::span<const uint8_t, 6> mac);
// Pairs of hex digits into bytes; -1 (nothing written) when a character is not a
// hex digit. Writes at most out.size() bytes; a trailing odd digit is ignored.
int TextToBytes(std::string_view text, std::span<uint8_t> out);

// "%d.%03x.%03d" of major, minor, revision.
std::string VersionText(uint16_t major, uint16_t minor, uint16_t revision);

// Dotted form of a host-order IPv4 address, and the reverse (nullopt-like false
// when the text is not four dotted decimal octets).
std::string DottedText(uint32_t hostOrder);
bool ParseDotted(std::string_view text, uint32_t& hostOrder);

// The settable-option presets that a reply's revision implies (rev 1: options
// 1-9, rev 2: options 1-10, else none until option 129).
void PresetSettableOptions(DeviceRecord& r);

}  // namespace quorix
