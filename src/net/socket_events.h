// Read notification of sockets as window messages, in place of the desktop
// platform's asynchronous selection: when a registered socket becomes readable,
// (message, socket, kFdRead) is delivered to the registered window's procedure on
// the GUI thread. A socket is then not watched again until a receive re-arms it,
// as the platform does.
//
// Who waits: by default an epoll thread of ours, which posts each event to the
// GUI thread (two wake-ups per datagram). A GUI loop that can wait on descriptors
// itself calls UseGuiThreadWait, watches each socket of WatchedSockets for
// reading and calls DispatchSocket on the GUI thread when one turns readable: one
// wake-up, and no system call beyond the loop's own wait and the receive.
#pragma once

#include <sys/types.h>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "net/process_state.h"
#include "net/source_address.h"

namespace quorix {

class CDialog;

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

  // The GUI thread waits from now on: our thread ends. changed is called after
  // every change of the watched sockets, on the thread that made it and outside
  // any lock of ours; a loop that waits elsewhere refreshes its list then.
  void UseGuiThreadWait(std::function<void()> changed);
  // Our thread waits again (when sockets are registered).
  void UseOwnThread();
  // The sockets the GUI loop is to watch now, in ascending order: those
  // registered with no event pending. Fills out and returns true when the list
  // changed since the version given (which is updated); false leaves out as it is.
  bool WatchedSockets(std::vector<int>& out, uint64_t& version) const;
  // On the GUI thread, when a watched socket turned readable: delivers its read
  // event to its window. False when the socket is not watched (any more).
  bool DispatchSocket(int socket);

  // Ends the watching and drops every registration; nothing is watched again
  // (also done by the destructor).
  void Stop();

 private:
  struct Impl;
  Impl* impl_;
};

// Receives one datagram and re-arms the socket's read notification. Returns the
// length, or -1 (errno set; EAGAIN when nothing is queued).
ssize_t ReceiveFrom(int socket, std::span<uint8_t> buffer, SourceAddress& source);
// One recvfrom with flags, the source filled in when a datagram came.
ssize_t ReceiveWithSource(int socket, std::span<uint8_t> buffer, SourceAddress& source, int flags);

}  // namespace quorix
