// The "Discover" button: one discovery request by broadcast, then by multicast;
// the answers arrive later as ordinary replies.
#pragma once

namespace quorix {

// 0 when both sends went out, -1 after reporting a failed send.
int Discover();

}  // namespace quorix
