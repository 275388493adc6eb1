// Datagram sockets on 127.0.0.1 for tests of the read notification.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <span>

namespace quorix {

// A non-blocking socket bound to 127.0.0.1 and a free port (returned in port).
inline int LoopbackSocket(uint16_t& port) {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  port = ntohs(a.sin_port);
  return fd;
}

// A datagram from socket from to 127.0.0.1:port; true when all of it went out.
inline bool SendBytesTo(int from, uint16_t port, std::span<const uint8_t> bytes) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(port);
  return sendto(from, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
         static_cast<ssize_t>(bytes.size());
}

// One byte from socket from to 127.0.0.1:port.
inline void SendTo(int from, uint16_t port, uint8_t byte) {
  SendBytesTo(from, port, {&byte, 1});
}

}  // namespace quorix
