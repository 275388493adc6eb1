// The management protocol's option types, one row each: its number, how the
// parser reads it (a fixed total size whatever its length field says, or by its
// length field), which bit of a switch's settable bitmap lets a change request
// carry it, what the parser stores, and a name. The parser, the change
// requests' builder and the settable presets read this one table. On the wire
// an option (MgmtOption) is its type (2 bytes), its length (2 bytes, the whole
// option) and its value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace quorix {

enum Option : uint16_t {
  kOptProductName = 1,
  kOptSystemName = 2,
  kOptLocation = 3,
  kOptIpAddress = 4,
  kOptSubnetMask = 5,
  kOptGateway = 6,
  kOptReserved7 = 7,  // four bytes, read past
  kOptNewPassword = 8,
  kOptPassword = 9,
  kOptIpMode = 10,
  kOptReserved21 = 21,  // two bytes, kept as they arrived
  kOptGroupInterval = 22,
  kOptReserved24 = 24,  // two bytes, read past
  kOptReserved26 = 26,  // two bytes, read past
  kOptUpgradeWaitA = 27,
  kOptUpgradeWaitB = 28,
  kOptDeviceMessage = 30,
  kOptSettable = 129,
};

// The record field a parsed option goes into.
enum class OptionStore : uint8_t {
  Nothing,  // read past
  ProductName,
  SystemName,
  Location,
  Password,
  IpAddress,
  SubnetMask,
  Gateway,
  IpMode,
  Reserved21,
  GroupInterval,
  UpgradeWaitA,
  UpgradeWaitB,
  SettableBitmap,
};

inline constexpr int kNotSettable = -1;
// Besides option 10's own bit, this bit lets a change request carry the IP mode
// and offers all three modes.
inline constexpr unsigned kSettableIpModeChoiceBit = 32;

struct OptionRow {
  uint16_t type;
  // The total size the parser reads; 0: by the length field. The IP mode is one
  // byte shorter for a switch of revision 1.
  uint8_t fixedSize;
  // The bit of the settable bitmap that allows sending it; kNotSettable: never sent.
  int8_t settableBit;
  OptionStore store;
  const char* name;
};

inline constexpr OptionRow kOptionTable[] = {
    {kOptProductName, 0, 0, OptionStore::ProductName, "product name"},
    {kOptSystemName, 0, 1, OptionStore::SystemName, "system name"},
    {kOptLocation, 0, 2, OptionStore::Location, "location"},
    {kOptIpAddress, 8, 3, OptionStore::IpAddress, "IP address"},
    {kOptSubnetMask, 8, 4, OptionStore::SubnetMask, "subnet mask"},
    {kOptGateway, 8, 5, OptionStore::Gateway, "gateway"},
    {kOptReserved7, 8, kNotSettable, OptionStore::Nothing, "reserved 7"},
    {kOptNewPassword, 0, 7, OptionStore::Nothing, "new password"},
    {kOptPassword, 0, 8, OptionStore::Password, "password"},
    {kOptIpMode, 6, 9, OptionStore::IpMode, "IP mode"},
    {kOptReserved21, 6, kNotSettable, OptionStore::Reserved21, "reserved 21"},
    {kOptGroupInterval, 8, 21, OptionStore::GroupInterval, "group interval"},
    {kOptReserved24, 6, kNotSettable, OptionStore::Nothing, "reserved 24"},
    {kOptReserved26, 6, kNotSettable, OptionStore::Nothing, "reserved 26"},
    {kOptUpgradeWaitA, 8, kNotSettable, OptionStore::UpgradeWaitA, "upgrade wait A"},
    {kOptUpgradeWaitB, 8, kNotSettable, OptionStore::UpgradeWaitB, "upgrade wait B"},
    {kOptDeviceMessage, 0, kNotSettable, OptionStore::Nothing, "device message"},
    {kOptSettable, 20, kNotSettable, OptionStore::SettableBitmap, "settable options"},
};

// The row of a type; nullptr for a type the table does not know (read past by
// its length field).
constexpr const OptionRow* FindOption(uint16_t type) {
  for (const OptionRow& row : kOptionTable) {
    if (row.type == type) return &row;
  }
  return nullptr;
}

// The total size the parser reads an option of type by for a switch of
// versionRevision; 0 when it reads it by its length field.
constexpr size_t FixedOptionSize(uint16_t type, uint16_t versionRevision) {
  const OptionRow* row = FindOption(type);
  if (row == nullptr) return 0;
  if (type == kOptIpMode && versionRevision == 1) return row->fixedSize - 1u;
  return row->fixedSize;
}

// The settable bit of a type; kNotSettable for a type change requests never carry.
constexpr int SettableBit(uint16_t type) {
  const OptionRow* row = FindOption(type);
  return row != nullptr ? row->settableBit : kNotSettable;
}

// The bitmap word of the options from type 1 up to lastType, each by bit type - 1:
// what a switch of revision 1 or 2 takes before option 129 says so.
constexpr uint32_t OptionsUpTo(uint16_t lastType) {
  uint32_t word = 0;
  for (uint16_t type = 1; type <= lastType && type <= 32; ++type) word |= 1u << (type - 1);
  return word;
}

}  // namespace quorix
