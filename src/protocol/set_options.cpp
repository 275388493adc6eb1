/*
 * Writes the options of change requests into the caller's buffer. The writers share pos and end in
 * WriteOption, which moves it only past a complete option, so the order of calls is the wire
 * order. An option without room is left out and the next one is still tried. Whether an option may
 * go is decided by AllowsOption from the record's settable bitmap.
 */
#include "protocol/set_options.h"

#include "protocol/bytes.h"
#include "protocol/mgmt.h"

namespace quorix {

namespace {

constexpr size_t kOptionHead = 4;
// The 16-bit length field counts the head as well, so a value can have at most 65531 bytes.
constexpr size_t kMaxOptionValue = 0xFFFF - kOptionHead;

// Writes a whole option or nothing, so a short buffer never holds half an option.
template <typename WriteValue>
bool WriteOption(std::span<uint8_t> out, size_t& pos, uint16_t type, size_t valueSize,
                 WriteValue writeValue) {
  // With pos checked here, the unsigned subtraction below cannot wrap; with the value capped,
  // total fits the 16-bit length.
  if (pos > out.size() || valueSize > kMaxOptionValue) return false;
  size_t total = kOptionHead + valueSize;
  if (out.size() - pos < total) return false;
  ByteWriter w(out.subspan(pos, total));
  w.be16(type);
  // A three-byte text gives 7 here: four bytes of head and three of value.
  w.be16(static_cast<uint16_t>(total));
  writeValue(w);
  // On failure pos stays put, so bytes already written are not counted and the next option
  // overwrites them.
  if (!w.ok()) return false;
  pos += total;
  return true;
}

bool WriteU32Option(std::span<uint8_t> out, size_t& pos, uint16_t type, uint32_t value) {
  return WriteOption(out, pos, type, 4, [&](ByteWriter& w) { w.be32(value); });
}

void WriteAddressOptions(std::span<uint8_t> out, size_t& pos, const DeviceRecord& r, bool cleared,
                         SetOptionsWritten& written) {
  if (AllowsOption(r, kOptIpAddress)) {
    written.wroteIpAddress = true;
    // When the addresses are cleared, zero goes on the wire while this keeps the record's address.
    written.ipAddress = r.ipAddress;
    WriteU32Option(out, pos, kOptIpAddress, cleared ? 0 : r.ipAddress);
  }
  if (AllowsOption(r, kOptGateway)) WriteU32Option(out, pos, kOptGateway, cleared ? 0 : r.gateway);
  if (AllowsOption(r, kOptSubnetMask))
    WriteU32Option(out, pos, kOptSubnetMask, cleared ? 0 : r.subnetMask);
}

void WriteIpModeOption(std::span<uint8_t> out, size_t& pos, const DeviceRecord& r, int change) {
  if (r.ipMode == kIpNotReported) return;
  // Either bit is enough to let the IP mode go.
  if (!AllowsOption(r, kOptIpMode) && !HasSettableBit(r, kSettableIpModeChoiceBit)) return;
  uint16_t mode;
  if (change == kChangeNone || change == kChangeToDynamic) {
    // A change to dynamic also sends the mode held in the record, so the record must already carry
    // the wanted one.
    mode = r.ipMode;
  } else if (change == kChangeToStatic) {
    mode = kIpStatic;
  } else {
    // An unknown change code sends no mode option at all.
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
  // Unlike the new password, an empty current password still goes, as an option with no value.
  if (AllowsOption(r, kOptPassword)) WriteTextOption(out, pos, kOptPassword, FieldText(r.password));
}

// A new password goes only when one was typed.
void WriteNewPasswordOption(std::span<uint8_t> out, size_t& pos, const DeviceRecord& r) {
  std::string_view newPassword = FieldText(r.newPassword);
  if (!newPassword.empty() && AllowsOption(r, kOptNewPassword))
    WriteTextOption(out, pos, kOptNewPassword, newPassword);
}

}  // namespace

bool AllowsOption(const DeviceRecord& r, uint16_t type) {
  const int bit = SettableBit(type);
  // The sentinel is tested before the cast, or it would be used as a bit number.
  return bit != kNotSettable && HasSettableBit(r, static_cast<unsigned>(bit));
}

bool WriteTextOption(std::span<uint8_t> out, size_t& pos, uint16_t type, std::string_view text) {
  return WriteOption(out, pos, type, text.size(), [&](ByteWriter& w) { w.text(text); });
}

SetOptionsWritten BuildSetOptions(std::span<uint8_t> out, DeviceRecord record, int change) {
  const DeviceRecord& r = record;
  SetOptionsWritten written;
  size_t pos = 0;
  WritePasswordOption(out, pos, r);
  if (AllowsOption(r, kOptProductName))
    WriteTextOption(out, pos, kOptProductName, FieldText(r.productName));
  if (AllowsOption(r, kOptSystemName))
    WriteTextOption(out, pos, kOptSystemName, FieldText(r.systemName));
  if (AllowsOption(r, kOptLocation)) WriteTextOption(out, pos, kOptLocation, FieldText(r.location));
  // Only a change to dynamic clears the addresses; address, gateway and mask are then sent as
  // zero, each if its bit allows it.
  WriteAddressOptions(out, pos, r, change == kChangeToDynamic, written);
  WriteNewPasswordOption(out, pos, r);
  WriteIpModeOption(out, pos, r, change);
  if (r.groupInterval != -1 && AllowsOption(r, kOptGroupInterval))
    WriteU32Option(out, pos, kOptGroupInterval, static_cast<uint32_t>(r.groupInterval));
  written.length = pos;
  return written;
}

// Uses the same two writers as BuildSetOptions, so a change to the password rules reaches both
// kinds of request.
size_t BuildPasswordOptions(std::span<uint8_t> out, const DeviceRecord& record) {
  size_t pos = 0;
  WritePasswordOption(out, pos, record);
  WriteNewPasswordOption(out, pos, record);
  return pos;
}

}  // namespace quorix
