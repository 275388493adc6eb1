// Read notification of sockets as window messages, in place of the desktop
// platform's asynchronous selection: when a registered socket becomes readable,
// (message, socket, kFdRead) is delivered to the registered window's procedure on
// the GUI thread. A socket is then not watched again until a receive re-arms it,
// as the platform does.
//
// Who waits: by default an epoll thread of ours, which posts each event to the
// GUI thread (two wake-ups per datagram). A GUI loop that can wait on a descriptor
// itself calls UseGuiThreadWait, watches the descriptor it returns and calls
// DispatchReady on the GUI thread whenever it turns readable: one wake-up.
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

  // The GUI thread waits from now on: our thread ends. Returns the descriptor to
  // watch for reading; -1 (and our thread keeps waiting) when none could be made.
  int UseGuiThreadWait();
  // Our thread waits again (when sockets are registered).
  void UseOwnThread();
  // On the GUI thread, when the descriptor turned readable: delivers every ready
  // read event to its window. Returns how many were delivered.
  int DispatchReady();

  // Ends the watching and drops every registration; nothing is watched again
  // (also done by the destructor).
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
