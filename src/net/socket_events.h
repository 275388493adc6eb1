// Read notification of sockets as window messages, in place of the desktop
// platform's asynchronous selection: an epoll thread watches registered sockets
// and, when one becomes readable, posts a call to the GUI thread that delivers
// (message, socket, kFdRead) to the registered window's procedure. A socket is
// then not watched again until a receive re-arms it, as the platform does.
#pragma once

#include <sys/types.h>
#include <cstdint>
#include <span>

namespace quorix {

class CDialog;

struct SourceAddress {
  uint32_t ipHostOrder = 0;
  uint16_t port = 0;
};

class SocketEvents {
 public:
  SocketEvents();
  ~SocketEvents();
  SocketEvents(const SocketEvents&) = delete;
  SocketEvents& operator=(const SocketEvents&) = delete;

  // Watches socket for window under message (replacing an earlier registration).
  // False when the socket cannot be watched.
  bool Register(int socket, CDialog* window, int message);
  // Call before closing the socket: no message for it is delivered afterwards.
  void Unregister(int socket);
  // Drops every registration of window (before the window goes away).
  void ForgetWindow(CDialog* window);
  // Watches the socket again after a receive.
  void Rearm(int socket);
  bool IsRegistered(int socket) const;
  // A read event was announced and no receive has happened since.
  bool IsPending(int socket) const;

  // Ends the watching thread (also done by the destructor).
  void Stop();

 private:
  struct Impl;
  Impl* impl_;
};

// The process's read notification.
SocketEvents& AsyncSelect();

// Receives one datagram and re-arms the socket's read notification. Returns the
// length, or -1 (errno set; EAGAIN when nothing is queued).
ssize_t ReceiveFrom(int socket, std::span<uint8_t> buffer, SourceAddress& source);

}  // namespace quorix
