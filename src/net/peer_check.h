// Who may be a client of an owner: the owner's own user; at the service's place
// also root and the members of its group.
#pragma once

#include "net/owner_place.h"

namespace quorix {

// The peer of the connected UNIX socket fd, as the kernel recorded it at connect
// (SO_PEERCRED, SO_PEERGROUPS): not what the group database says now, nor what
// a process of that pid holds by the time it is read.
bool PeerMayConnect(int fd, const OwnerPlace& place);

}  // namespace quorix
