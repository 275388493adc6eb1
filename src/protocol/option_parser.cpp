#include "protocol/option_parser.h"

#include <algorithm>
#include <string_view>

#include "protocol/bytes.h"
#include "protocol/mgmt.h"
#include "protocol/printable_text.h"

namespace quorix {

namespace {

constexpr size_t kOptionHead = 4;
constexpr size_t kDeviceMessageChars = 40;

// Types read by their fixed size whatever their length field says; 0 for the
// types read by their length field.
size_t FixedSize(uint16_t type, uint16_t versionRevision) {
  switch (type) {
    case kOptIpAddress:
    case kOptSubnetMask:
    case kOptGateway:
    case kOpt7:
    case kOptGroupInterval:
    case kOptUpgradeWaitA:
    case kOptUpgradeWaitB:
      return 8;
    case kOptIpMode:
      return versionRevision == 1 ? 5 : 6;
    case kOpt21:
    case kOpt24:
    case kOpt26:
      return 6;
    case kOptSettable:
      return 20;
    default:
      return 0;
  }
}

std::string_view AsText(std::span<const uint8_t> value) {
  return {reinterpret_cast<const char*>(value.data()), value.size()};
}

// The options after the header, up to the received length and never beyond
// the buffer.
std::span<const uint8_t> OptionBytes(std::span<const uint8_t> datagram, size_t length) {
  size_t end = std::min(length, datagram.size());
  if (end <= kHeaderSize) return {};
  return datagram.subspan(kHeaderSize, end - kHeaderSize);
}

void StoreAddress(ByteReader& in, uint32_t& value, char (&text)[20]) {
  value = in.be32();
  CopyField(text, DottedText(value));
}

void ReadFixedOption(uint16_t type, ByteReader& in, DeviceRecord& r) {
  switch (type) {
    case kOptIpAddress:
      StoreAddress(in, r.ipAddress, r.ipText);
      break;
    case kOptSubnetMask:
      StoreAddress(in, r.subnetMask, r.maskText);
      break;
    case kOptGateway:
      StoreAddress(in, r.gateway, r.gatewayText);
      break;
    case kOptIpMode:
      r.ipMode = r.versionRevision == 1 ? in.u8() : in.be16();
      break;
    case kOpt21:
      // Kept as the two bytes arrived: the record holds them in network order.
      r.option21Value = in.le16();
      break;
    case kOptGroupInterval:
      r.groupInterval = static_cast<int32_t>(in.be32());
      break;
    case kOptUpgradeWaitA:
      r.upgradeWaitA = static_cast<uint16_t>(in.be32());
      break;
    case kOptUpgradeWaitB:
      r.upgradeWaitB = static_cast<uint16_t>(in.be32());
      break;
    case kOptSettable:
      for (uint32_t& word : r.settableOptions) word = in.be32();
      break;
    default:  // 7, 24, 26: read past
      break;
  }
}

void ReadLengthOption(uint16_t type, std::span<const uint8_t> value, DeviceRecord& r) {
  switch (type) {
    case kOptProductName:
      CopyField(r.productName, AsText(value));
      break;
    case kOptSystemName:
      CopyField(r.systemName, AsText(value));
      break;
    case kOptLocation:
      CopyField(r.location, AsText(value));  // the field keeps 30 characters
      break;
    case kOptPassword:
      CopyField(r.password, AsText(value));
      break;
    default:  // 8, 30 and unknown types: read past
      break;
  }
}

// Reads the type and length of a by-length option and returns its value, or
// false when the length is below the option head or runs past the data.
bool NextLengthOption(ByteReader& in, std::span<const uint8_t>& value) {
  uint16_t length = in.be16();
  if (!in.ok() || length < kOptionHead || length - kOptionHead > in.remaining()) return false;
  value = in.view(length - kOptionHead);
  return true;
}

}  // namespace

int ParseOptions(std::span<const uint8_t> datagram, size_t length, DeviceRecord& record) {
  ByteReader in(OptionBytes(datagram, length));
  while (in.remaining() >= kOptionHead) {
    uint16_t type = in.be16();
    size_t fixed = FixedSize(type, record.versionRevision);
    if (fixed != 0) {
      if (!in.has(fixed - 2)) break;  // a truncated fixed option ends the parse
      in.skip(2);                     // its length field is not consulted
      ByteReader value(in.view(fixed - kOptionHead));
      ReadFixedOption(type, value, record);
      continue;
    }
    std::span<const uint8_t> value;
    if (!NextLengthOption(in, value)) break;
    ReadLengthOption(type, value, record);
  }
  return 1;
}

std::string ParseDeviceMessage(std::span<const uint8_t> datagram, size_t length) {
  ByteReader in(OptionBytes(datagram, length));
  while (in.remaining() >= kOptionHead) {
    uint16_t type = in.be16();
    std::span<const uint8_t> value;
    if (!NextLengthOption(in, value)) break;
    if (type != kOptDeviceMessage) continue;
    std::string_view text = AsText(value.first(std::min(value.size(), kDeviceMessageChars)));
    // The switch's text may carry its own terminator.
    text = text.substr(0, text.find('\0'));
    return "Device return : " + PrintableText(text);
  }
  return "Device return : unknow error";
}

}  // namespace quorix
