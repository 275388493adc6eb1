#include "cli/subnet_edges.h"

#include <bit>

#include "protocol/text_codec.h"

namespace quorix::cli {

std::string SubnetEdgeError(uint32_t address, const std::vector<UpgradeAddressRow>& locals) {
  for (const UpgradeAddressRow& row : locals) {
    // A /31 or /32 has no network or broadcast address of its own; a row without
    // a mask names no subnet.
    if (row.mask == 0 || ~row.mask <= 1u) continue;
    const uint32_t network = row.address & row.mask;
    const uint32_t broadcast = network | ~row.mask;
    if (address != network && address != broadcast) continue;
    return DottedText(address) + " is the " + (address == network ? "network" : "broadcast") +
           " address of this PC's network " + DottedText(network) + "/" +
           std::to_string(std::popcount(row.mask)) + ", not a switch's";
  }
  return "";
}

std::string LocalSubnetEdgeError(const std::vector<uint32_t>& addresses) {
  if (addresses.empty()) return "";
  const AddressTable table = ReadMachineAddressTable();
  for (uint32_t address : addresses)
    if (std::string e = SubnetEdgeError(address, table.rows); !e.empty()) return e;
  return "";
}

}  // namespace quorix::cli
