// Where a received datagram came from, and the number of no socket.
#pragma once

#include <cstdint>

namespace quorix {

inline constexpr int kInvalidSocket = -1;

struct SourceAddress {
  uint32_t ipHostOrder = 0;
  uint16_t port = 0;
};

}  // namespace quorix
