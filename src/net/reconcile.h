// Brings the socket set in line with one pass's interface list: unchanged
// interfaces and addresses keep their sockets, vanished ones lose them, new ones
// get them. Interfaces are matched by name, addresses by value.
#pragma once

#include "net/interface_list.h"
#include "net/socket_set.h"

namespace quorix {

// Marks interfaces without addresses and pairs the others with the set's
// entries of the same name, reconciling each pair's addresses.
void MatchInterfaces(SocketSet& set, InterfaceList& list);
void ReconcileAddresses(SocketSet& set, size_t interfacePosition, LocalInterface& local);
void ReconcileSockets(SocketSet& set, InterfaceList& list);

}  // namespace quorix
