// The machine's interfaces as three tables (adapter list, interface table,
// address table), read from getifaddrs and if_nameindex. A source is injected
// so tests can feed tables without real interfaces.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorix {

struct AdapterRow {
  uint32_t index = 0;
  std::array<uint8_t, 6> mac{};
};

struct InterfaceRow {
  uint32_t index = 0;
  std::string name;
};

struct AddressRow {
  uint32_t address = 0;  // network order
  uint32_t index = 0;
  uint32_t mask = 0;  // network order
};

class InterfaceTableSource {
 public:
  virtual ~InterfaceTableSource() = default;
  // nullopt when the table cannot be read.
  virtual std::optional<std::vector<AdapterRow>> ReadAdapters() = 0;
  virtual std::optional<std::vector<InterfaceRow>> ReadInterfaces() = 0;
  virtual std::optional<std::vector<AddressRow>> ReadAddresses() = 0;
};

// The running system's tables. Loopback is left out, as the adapter tables of
// the desktop platform leave it out. A labelled address (eth0:1) belongs to
// eth0.
class SystemInterfaceTables : public InterfaceTableSource {
 public:
  std::optional<std::vector<AdapterRow>> ReadAdapters() override;
  std::optional<std::vector<InterfaceRow>> ReadInterfaces() override;
  std::optional<std::vector<AddressRow>> ReadAddresses() override;
};

}  // namespace quorix
