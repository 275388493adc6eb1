// One datagram sent from a chosen local address (and interface) through a socket
// bound to the wildcard address, as a switch with several addresses answers.
#pragma once

#include <netinet/in.h>
#include <sys/types.h>

#include <cstdint>
#include <span>

namespace quorix::sim {

// sourceNetOrder and to in network byte order; ifindex 0 lets routing choose.
// Returns what sendmsg returns.
ssize_t SendFromAddress(int fd, const sockaddr_in& to, std::span<const uint8_t> bytes,
                        uint32_t sourceNetOrder, int ifindex = 0);

}  // namespace quorix::sim
