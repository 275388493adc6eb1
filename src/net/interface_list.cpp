/*
 * Joins three tables by interface index: interface rows give the entries, adapter rows their MAC,
 * and address rows are appended to the entry they belong to. The list is cleared first, so a
 * failed read never leaves the previous pass's entries behind.
 */
#include "net/interface_list.h"

#include "platform/box_queue.h"
#include "platform/wnd.h"

namespace quorix {

void RebuildInterfaceList(InterfaceTableSource& source, InterfaceList& list, CWnd* owner) {
  list.clear();
  auto adapters = source.ReadAdapters();
  if (!adapters) return;
  auto interfaces = source.ReadInterfaces();
  if (!interfaces) {
    PostToGui([owner] { ShowBoxInTurn(owner, "GetInterfaceInfo error", "Error"); });
    return;
  }
  for (const InterfaceRow& row : *interfaces) {
    LocalInterface iface;
    iface.name = row.name.substr(0, 127);
    iface.index = row.index;
    for (const AdapterRow& adapter : *adapters) {
      if (adapter.index == row.index) {
        iface.mac = adapter.mac;
        break;
      }
    }
    list.push_back(std::move(iface));
  }
  auto addresses = source.ReadAddresses();
  if (!addresses) return;
  for (const AddressRow& row : *addresses) {
    if (row.address == 0) continue;
    for (LocalInterface& iface : list) {
      if (iface.index == row.index) {
        iface.addresses.push_back(LocalAddress{row.address, row.mask, false});
        break;
      }
    }
  }
}

}  // namespace quorix
