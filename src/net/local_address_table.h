// The PC's IPv4 addresses in the shape of the address table the upgrade's subnet
// check walks: one row per address in the system's order, loopback included, at
// most 40 rows.
#pragma once

#include <cstdint>
#include <vector>

namespace quorix {

inline constexpr int kMaxAddressRows = 40;
// The error code of a table with more rows than fit (buffer too small).
inline constexpr int kAddressTableTooSmall = 122;

struct UpgradeAddressRow {
  uint32_t address = 0;  // host order
  uint32_t mask = 0;     // host order
};

struct AddressTable {
  int error = 0;  // 0, or the code of a failed read
  std::vector<UpgradeAddressRow> rows;
};

// Turns the system's list of addresses into the table: more than 40 gives
// error 122 and no rows.
AddressTable MakeAddressTable(const std::vector<UpgradeAddressRow>& addresses);

// The table of the machine's interfaces (getifaddrs).
AddressTable ReadMachineAddressTable();

}  // namespace quorix
