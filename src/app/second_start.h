// A start of the window that finds the switch ports owned by another process:
// a window there has been asked to the front, so this one ends quietly; a
// command there (quorix-cli serve, a long poll) or an owner that does not
// answer is named in a box, and this one ends too. So does one with no place
// for the one-owner lock: bound without it, the window would split the
// switches' answers with the user's commands.
#pragma once

#include "net/relay_client.h"

namespace quorix {

// True when this start is to end, with its exit status in status.
bool EndsBesideOwner(const OwnerClaim& claim, int& status);

// When the lock's first place was refused (another user made /tmp's first), a
// box waiting its turn says so and where the lock is instead.
void SayOwnerPlaceFallback(const OwnerClaim& claim);

}  // namespace quorix
