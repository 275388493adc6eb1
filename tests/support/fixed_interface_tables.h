// Interface tables held in memory, for tests without real interfaces.
#pragma once

#include <optional>
#include <vector>

#include "net/interface_tables.h"

namespace quorix {

// The tables start present but empty, which differs from having no table: a test sets a member to
// nullopt for that case. Reads return copies, so later changes to a member show only in the next
// read.
class FixedInterfaceTables : public InterfaceTableSource {
 public:
  std::optional<std::vector<AdapterRow>> adapters = std::vector<AdapterRow>{};
  std::optional<std::vector<InterfaceRow>> interfaces = std::vector<InterfaceRow>{};
  std::optional<std::vector<AddressRow>> addresses = std::vector<AddressRow>{};

  std::optional<std::vector<AdapterRow>> ReadAdapters() override { return adapters; }
  std::optional<std::vector<InterfaceRow>> ReadInterfaces() override { return interfaces; }
  std::optional<std::vector<AddressRow>> ReadAddresses() override { return addresses; }
};

}  // namespace quorix
