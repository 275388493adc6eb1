// The machine's interfaces as the watcher sees them on one pass.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "net/interface_tables.h"

namespace quorix {

struct LocalAddress {
  uint32_t address = 0;  // network order
  uint32_t mask = 0;     // network order
  bool matched = false;
};

struct LocalInterface {
  std::string name;  // at most 127 characters
  uint32_t index = 0;
  std::array<uint8_t, 6> mac{};
  bool matched = false;
  std::vector<LocalAddress> addresses;
};

using InterfaceList = std::vector<LocalInterface>;

// Replaces list with what source reports. An unreadable interface table shows
// "GetInterfaceInfo error" (posted to the GUI thread) and leaves the list empty.
class CWnd;

// owner: the active window, which owns the box.
void RebuildInterfaceList(InterfaceTableSource& source, InterfaceList& list, CWnd* owner);

}  // namespace quorix
