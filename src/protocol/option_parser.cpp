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

void StoreFixed(OptionStore store, ByteReader& in, DeviceRecord& r) {
  switch (store) {
    case OptionStore::IpAddress:
      StoreAddress(in, r.ipAddress, r.ipText);
      break;
    case OptionStore::SubnetMask:
      StoreAddress(in, r.subnetMask, r.maskText);
      break;
    case OptionStore::Gateway:
      StoreAddress(in, r.gateway, r.gatewayText);
      break;
    case OptionStore::IpMode:
      r.ipMode = r.versionRevision == 1 ? in.u8() : in.be16();
      break;
    case OptionStore::Reserved21:
      // Kept as the two bytes arrived: the record holds them in network order.
      r.option21Value = in.le16();
      break;
    case OptionStore::GroupInterval:
      r.groupInterval = static_cast<int32_t>(in.be32());
      break;
    case OptionStore::UpgradeWaitA:
      r.upgradeWaitA = static_cast<uint16_t>(in.be32());
      break;
    case OptionStore::UpgradeWaitB:
      r.upgradeWaitB = static_cast<uint16_t>(in.be32());
      break;
    case OptionStore::SettableBitmap:
      for (uint32_t& word : r.settableOptions) word = in.be32();
      break;
    default:  // read past
      break;
  }
}

void StoreText(OptionStore store, std::span<const uint8_t> value, DeviceRecord& r) {
  switch (store) {
    case OptionStore::ProductName:
      CopyField(r.productName, AsText(value));
      break;
    case OptionStore::SystemName:
      CopyField(r.systemName, AsText(value));
      break;
    case OptionStore::Location:
      CopyField(r.location, AsText(value));  // the field keeps 30 characters
      break;
    case OptionStore::Password:
      CopyField(r.password, AsText(value));
      break;
    default:  // read past
      break;
  }
}

// Reads the length of a by-length option and its value; Complete when it was
// read, else why not.
ParseStatus NextLengthOption(ByteReader& in, std::span<const uint8_t>& value) {
  uint16_t length = in.be16();
  if (!in.ok()) return ParseStatus::CutOption;
  if (length < kOptionHead) return ParseStatus::LengthTooShort;
  if (length - kOptionHead > in.remaining()) return ParseStatus::OptionPastEnd;
  value = in.view(length - kOptionHead);
  return ParseStatus::Complete;
}

}  // namespace

ParseResult ParseOptions(std::span<const uint8_t> datagram, size_t length, DeviceRecord& record) {
  ByteReader in(OptionBytes(datagram, length));
  ParseResult result;
  while (in.remaining() >= kOptionHead) {
    const uint16_t type = in.be16();
    const OptionRow* row = FindOption(type);
    const OptionStore store = row != nullptr ? row->store : OptionStore::Nothing;
    const size_t fixed = FixedOptionSize(type, record.versionRevision);
    if (fixed != 0) {
      if (!in.has(fixed - 2)) {  // a truncated fixed option ends the parse
        result.status = ParseStatus::CutOption;
        return result;
      }
      in.skip(2);  // its length field is not consulted
      ByteReader value(in.view(fixed - kOptionHead));
      StoreFixed(store, value, record);
    } else {
      std::span<const uint8_t> value;
      result.status = NextLengthOption(in, value);
      if (result.status != ParseStatus::Complete) return result;
      StoreText(store, value, record);
    }
    ++result.options;
  }
  // One to three bytes cannot hold an option head.
  if (in.remaining() != 0) result.status = ParseStatus::CutOption;
  return result;
}

std::string ParseDeviceMessage(std::span<const uint8_t> datagram, size_t length) {
  ByteReader in(OptionBytes(datagram, length));
  while (in.remaining() >= kOptionHead) {
    uint16_t type = in.be16();
    std::span<const uint8_t> value;
    if (NextLengthOption(in, value) != ParseStatus::Complete) break;
    if (type != kOptDeviceMessage) continue;
    std::string_view text = AsText(value.first(std::min(value.size(), kDeviceMessageChars)));
    // The switch's text may carry its own terminator.
    text = text.substr(0, text.find('\0'));
    return "Device return : " + PrintableText(text);
  }
  return "Device return : unknow error";
}

}  // namespace quorix
