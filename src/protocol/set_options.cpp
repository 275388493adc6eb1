#include "protocol/set_options.h"

#include "protocol/bytes.h"
#include "protocol/mgmt.h"

namespace quorix {

namespace {

// Settable bits: bit n - 1 allows option n; bit 32 allows the IP mode too.
constexpr unsigned kBitPassword = 8;
constexpr unsigned kBitNewPassword = 7;
constexpr unsigned kBitProductName = 0;
constexpr unsigned kBitSystemName = 1;
constexpr unsigned kBitLocation = 2;
constexpr unsigned kBitIpAddress = 3;
constexpr unsigned kBitSubnetMask = 4;
constexpr unsigned kBitGateway = 5;
constexpr unsigned kBitIpMode = 9;
constexpr unsigned kBitIpModeChoice = 32;
constexpr unsigned kBitGroupInterval = 21;

constexpr size_t kOptionHead = 4;
constexpr size_t kMaxOptionValue = 0xFFFF - kOptionHead;

// Writes a whole option or nothing, so a short buffer never holds half an option.
template <typename WriteValue>
bool WriteOption(std::span<uint8_t> out, size_t& pos, uint16_t type, size_t valueSize,
                 WriteValue writeValue) {
  if (pos > out.size() || valueSize > kMaxOptionValue) return false;
  size_t total = kOptionHead + valueSize;
  if (out.size() - pos < total) return false;
  ByteWriter w(out.subspan(pos, total));
  w.be16(type);
  w.be16(static_cast<uint16_t>(total));
  writeValue(w);
  if (!w.ok()) return false;
  pos += total;
  return true;
}

bool WriteU32Option(std::span<uint8_t> out, size_t& pos, uint16_t type, uint32_t value) {
  return WriteOption(out, pos, type, 4, [&](ByteWriter& w) { w.be32(value); });
}

void WriteAddressOptions(std::span<uint8_t> out, size_t& pos, const DeviceRecord& r, bool cleared,
                         SetOptionsWritten& written) {
  if (HasSettableBit(r, kBitIpAddress)) {
    written.wroteIpAddress = true;
    written.ipAddress = r.ipAddress;
    WriteU32Option(out, pos, kOptIpAddress, cleared ? 0 : r.ipAddress);
  }
  if (HasSettableBit(r, kBitGateway))
    WriteU32Option(out, pos, kOptGateway, cleared ? 0 : r.gateway);
  if (HasSettableBit(r, kBitSubnetMask))
    WriteU32Option(out, pos, kOptSubnetMask, cleared ? 0 : r.subnetMask);
}

void WriteIpModeOption(std::span<uint8_t> out, size_t& pos, const DeviceRecord& r, int change) {
  if (r.ipMode == kIpNotReported) return;
  if (!HasSettableBit(r, kBitIpMode) && !HasSettableBit(r, kBitIpModeChoice)) return;
  uint16_t mode;
  if (change == kChangeNone || change == kChangeToDynamic) {
    mode = r.ipMode;
  } else if (change == kChangeToStatic) {
    mode = kIpStatic;
  } else {
    return;
  }
  // Revision 1 switches read a one-byte IP mode.
  if (r.versionRevision == 1) {
    WriteOption(out, pos, kOptIpMode, 1,
                [&](ByteWriter& w) { w.u8(static_cast<uint8_t>(mode & 0xFF)); });
  } else {
    WriteOption(out, pos, kOptIpMode, 2, [&](ByteWriter& w) { w.be16(mode); });
  }
}

void WritePasswordOption(std::span<uint8_t> out, size_t& pos, const DeviceRecord& r) {
  if (HasSettableBit(r, kBitPassword))
    WriteTextOption(out, pos, kOptPassword, FieldText(r.password));
}

// A new password goes only when one was typed.
void WriteNewPasswordOption(std::span<uint8_t> out, size_t& pos, const DeviceRecord& r) {
  std::string_view newPassword = FieldText(r.newPassword);
  if (!newPassword.empty() && HasSettableBit(r, kBitNewPassword))
    WriteTextOption(out, pos, kOptNewPassword, newPassword);
}

}  // namespace

bool WriteTextOption(std::span<uint8_t> out, size_t& pos, uint16_t type, std::string_view text) {
  return WriteOption(out, pos, type, text.size(), [&](ByteWriter& w) { w.text(text); });
}

SetOptionsWritten BuildSetOptions(std::span<uint8_t> out, DeviceRecord record, int change) {
  const DeviceRecord& r = record;
  SetOptionsWritten written;
  size_t pos = 0;
  WritePasswordOption(out, pos, r);
  if (HasSettableBit(r, kBitProductName))
    WriteTextOption(out, pos, kOptProductName, FieldText(r.productName));
  if (HasSettableBit(r, kBitSystemName))
    WriteTextOption(out, pos, kOptSystemName, FieldText(r.systemName));
  if (HasSettableBit(r, kBitLocation))
    WriteTextOption(out, pos, kOptLocation, FieldText(r.location));
  WriteAddressOptions(out, pos, r, change == kChangeToDynamic, written);
  WriteNewPasswordOption(out, pos, r);
  WriteIpModeOption(out, pos, r, change);
  if (r.groupInterval != -1 && HasSettableBit(r, kBitGroupInterval))
    WriteU32Option(out, pos, kOptGroupInterval, static_cast<uint32_t>(r.groupInterval));
  written.length = pos;
  return written;
}

size_t BuildPasswordOptions(std::span<uint8_t> out, const DeviceRecord& record) {
  size_t pos = 0;
  WritePasswordOption(out, pos, record);
  WriteNewPasswordOption(out, pos, record);
  return pos;
}

}  // namespace quorix
