/*
 * Compares the held sockets with one pass's list through the matched flags on both sides.
 * MatchInterfaces must run before ReconcileSockets, which releases every held interface left
 * unflagged and adds every listed one left unflagged. The flags on the held side are cleared at
 * the end, ready for the next pass.
 */
#include "net/reconcile.h"

namespace quorix {

void MatchInterfaces(SocketSet& set, InterfaceList& list) {
  auto lock = set.Lock();
  for (LocalInterface& local : list) {
    if (local.addresses.empty()) {
      // This only stops ReconcileSockets from adding it. A held interface of the same name stays
      // unflagged and is released.
      local.matched = true;  // it gets no sockets
      continue;
    }
    auto& interfaces = set.Interfaces();
    for (size_t k = 0; k < interfaces.size(); ++k) {
      if (interfaces[k].name == local.name) {
        interfaces[k].matched = true;
        local.matched = true;
        ReconcileAddresses(set, k, local);
        break;
      }
    }
  }
}

// With A and B held and B and C listed, B keeps its sockets, A is released and C is added.
void ReconcileAddresses(SocketSet& set, size_t interfacePosition, LocalInterface& local) {
  auto lock = set.Lock();
  auto& addresses = set.Interfaces()[interfacePosition].addresses;
  for (LocalAddress& a : local.addresses) {
    for (AddressSockets& held : addresses) {
      if (held.address == a.address) {
        held.matched = true;
        a.matched = true;
        held.mask = a.mask;  // a new mask keeps the sockets
        break;
      }
    }
  }
  // Going backwards, a removal does not shift the positions still to be visited.
  for (size_t i = addresses.size(); i-- > 0;) {
    if (!addresses[i].matched) set.ReleaseAddress(interfacePosition, i);
  }
  for (LocalAddress& a : local.addresses) {
    if (a.matched) continue;
    a.matched = true;
    set.AddAddress(a.address, a.mask, interfacePosition);
  }
  for (AddressSockets& held : set.Interfaces()[interfacePosition].addresses) held.matched = false;
}

void ReconcileSockets(SocketSet& set, InterfaceList& list) {
  auto lock = set.Lock();
  auto& interfaces = set.Interfaces();
  for (size_t k = interfaces.size(); k-- > 0;) {
    if (!interfaces[k].matched) set.ReleaseInterface(k);
  }
  for (LocalInterface& local : list) {
    if (local.matched) continue;
    local.matched = true;
    if (set.Closed()) continue;
    set.AddInterface(local.name, local.index, local.mac);
    // The new interface is expected at the end of the set's list.
    size_t position = set.Interfaces().size() - 1;
    for (const LocalAddress& a : local.addresses) set.AddAddress(a.address, a.mask, position);
  }
  for (InterfaceSockets& iface : set.Interfaces()) iface.matched = false;
}

}  // namespace quorix
