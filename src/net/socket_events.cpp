/*
 * Tells a window once that its socket has data, then stays silent about that socket until it is
 * read. Announce marks it pending, Deliver sends the window its message, and ReceiveFrom re-arms
 * it through Rearm. The waiting is done either by a thread of its own on epoll, which posts to the
 * GUI, or by the GUI loop, which takes its list from WatchedSockets and calls DispatchSocket. One
 * mutex guards the registrations; it is released before windows or callbacks are called, since
 * they may call back in.
 */
#include "net/socket_events.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <thread>

#include "platform/wnd.h"

namespace quorix {

namespace {

struct Registration {
  CDialog* window = nullptr;
  int message = 0;
  // Tells this registration from an earlier one with the same descriptor number.
  uint64_t generation = 0;
  bool pending = false;
};

// One-shot: the kernel disarms the socket after one event, so unread data does not wake the thread
// again and again.
constexpr uint32_t kWatchEvents = EPOLLIN | EPOLLONESHOT;

}  // namespace

struct SocketEvents::Impl {
  mutable std::mutex mutex;
  std::map<int, Registration> sockets;
  uint64_t nextGeneration = 1;
  // Our thread's epoll set; it exists only while our thread is the one waiting.
  int epoll = -1;
  int wake = -1;
  std::thread thread;
  bool stopping = false;
  bool guiWait = false;
  // Bumped whenever the list of watched sockets may have changed.
  uint64_t version = 1;
  std::function<void()> changed;

  void ArmLocked(int fd, const Registration& r, int op) {
    epoll_event ev{};
    // A pending socket stays in the set, disarmed, until a receive re-arms it.
    ev.events = r.pending ? EPOLLONESHOT : kWatchEvents;
    ev.data.fd = fd;
    epoll_ctl(epoll, op, fd, &ev);
  }

  bool OpenLocked() {
    if (epoll >= 0) return true;
    epoll = epoll_create1(EPOLL_CLOEXEC);
    if (epoll < 0) return false;
    wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = wake;
    epoll_ctl(epoll, EPOLL_CTL_ADD, wake, &ev);
    // Sockets registered while the GUI loop did the waiting are in no epoll set yet.
    for (const auto& [fd, r] : sockets) ArmLocked(fd, r, EPOLL_CTL_ADD);
    return true;
  }

  void CloseLocked() {
    if (epoll >= 0) close(epoll);
    if (wake >= 0) close(wake);
    epoll = wake = -1;
  }

  void StartLocked() {
    if (thread.joinable() || stopping || guiWait || !OpenLocked()) return;
    thread = std::thread([this] { Run(); });
  }

  // Ends our thread; the caller holds no lock.
  void EndThread() {
    // Moved out under the lock but joined without it: Run needs the mutex in Announce and could
    // otherwise block before it reaches the wake event.
    std::thread ending;
    {
      std::lock_guard lock(mutex);
      if (!thread.joinable()) return;
      ending = std::move(thread);
      uint64_t one = 1;
      ssize_t ignored = write(wake, &one, sizeof one);
      (void)ignored;
    }
    ending.join();
    // Drained, so that a later thread does not see it.
    uint64_t count = 0;
    ssize_t ignored = read(wake, &count, sizeof count);
    (void)ignored;
  }

  void Run() {
    epoll_event events[64];
    for (;;) {
      int n = epoll_wait(epoll, events, 64, -1);
      // On EINTR n is -1, so the inner loop is skipped and the wait starts again.
      if (n < 0 && errno != EINTR) return;
      for (int i = 0; i < n; ++i) {
        int fd = events[i].data.fd;
        if (fd == wake) return;
        uint64_t generation = 0;
        if (!Announce(fd, generation)) continue;
        // Posted outside the lock: a dispatcher may run the call at once.
        PostToGui([this, fd, generation] { Deliver(fd, generation); });
      }
    }
  }

  // Marks a ready socket announced; false when it is not registered or already
  // announced, or (guiOnly) when our own thread is the one waiting.
  bool Announce(int fd, uint64_t& generation, bool guiOnly = false) {
    std::lock_guard lock(mutex);
    if (guiOnly && !guiWait) return false;
    auto it = sockets.find(fd);
    if (it == sockets.end() || it->second.pending) return false;
    // Set under the lock, so two wake-ups for one socket give one message.
    it->second.pending = true;
    generation = it->second.generation;
    ++version;
    return true;
  }

  void Deliver(int fd, uint64_t generation) {
    CDialog* window = nullptr;
    int message = 0;
    {
      std::lock_guard lock(mutex);
      auto it = sockets.find(fd);
      // A call posted for generation 3 is dropped once the descriptor is registered again as 4, or
      // is gone.
      if (it == sockets.end() || it->second.generation != generation) return;
      window = it->second.window;
      message = it->second.message;
    }
    if (window) window->SendMessage(message, static_cast<uintptr_t>(fd), 1);
  }

  // The callback to run once the lock is released.
  std::function<void()> ChangedLocked() {
    ++version;
    return guiWait ? changed : nullptr;
  }
};

SocketEvents::SocketEvents() : impl_(new Impl) {}

SocketEvents::~SocketEvents() {
  Stop();
  impl_->CloseLocked();
  delete impl_;
}

void SocketEvents::Stop() {
  {
    std::lock_guard lock(impl_->mutex);
    if (impl_->stopping) return;
    // Set first, so that no Register can start a new thread while EndThread waits without the
    // lock. It is not cleared again.
    impl_->stopping = true;
  }
  impl_->EndThread();
  std::function<void()> notify;
  {
    std::lock_guard lock(impl_->mutex);
    for (const auto& entry : impl_->sockets) {
      if (impl_->epoll >= 0) epoll_ctl(impl_->epoll, EPOLL_CTL_DEL, entry.first, nullptr);
    }
    impl_->sockets.clear();
    notify = impl_->ChangedLocked();
  }
  if (notify) notify();
}

void SocketEvents::UseGuiThreadWait(std::function<void()> changed) {
  {
    std::lock_guard lock(impl_->mutex);
    // Set before the thread is ended, because StartLocked then refuses to start another.
    impl_->guiWait = true;
    impl_->changed = std::move(changed);
  }
  impl_->EndThread();
  // Events our thread took but had not yet announced stay unannounced, so the GUI
  // loop watches those sockets from the start.
  std::lock_guard lock(impl_->mutex);
  impl_->CloseLocked();
  ++impl_->version;
}

void SocketEvents::UseOwnThread() {
  std::lock_guard lock(impl_->mutex);
  impl_->guiWait = false;
  impl_->changed = nullptr;
  ++impl_->version;
  // OpenLocked adds the sockets known so far, the pending ones disarmed. With none, the thread
  // waits for the first Register.
  if (!impl_->sockets.empty()) impl_->StartLocked();
}

bool SocketEvents::WatchedSockets(std::vector<int>& out, uint64_t& version) const {
  std::lock_guard lock(impl_->mutex);
  // The caller keeps version between calls. The count starts at 1, so a caller starting from 0
  // gets the list on its first call.
  if (version == impl_->version) return false;
  version = impl_->version;
  out.clear();
  // While our own thread waits the list is empty, which leaves the GUI loop nothing to watch.
  if (!impl_->guiWait) return true;
  for (const auto& [fd, r] : impl_->sockets) {
    if (!r.pending) out.push_back(fd);
  }
  return true;
}

bool SocketEvents::DispatchSocket(int socket) {
  uint64_t generation = 0;
  // Refused when the caller's list is out of date: the socket is gone, already announced, or our
  // own thread's to watch.
  if (!impl_->Announce(socket, generation, true)) return false;
  impl_->Deliver(socket, generation);
  return true;
}

bool SocketEvents::Register(int socket, CDialog* window, int message) {
  if (socket < 0) return false;
  std::function<void()> notify;
  {
    std::lock_guard lock(impl_->mutex);
    if (impl_->stopping) return false;
    bool known = impl_->sockets.count(socket) != 0;
    // Registering again replaces the window and message, clears pending and takes a new
    // generation.
    Registration r{window, message, impl_->nextGeneration++, false};
    if (impl_->guiWait) {
      // Nothing of ours watches it: only make sure it is an open descriptor.
      if (fcntl(socket, F_GETFD) < 0) return false;
    } else {
      impl_->StartLocked();
      if (impl_->epoll < 0) return false;
      epoll_event ev{};
      ev.events = kWatchEvents;
      ev.data.fd = socket;
      // Adding a descriptor twice fails, so a known one is modified, which also re-arms it.
      if (epoll_ctl(impl_->epoll, known ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, socket, &ev) != 0) {
        return false;
      }
    }
    impl_->sockets[socket] = r;
    notify = impl_->ChangedLocked();
  }
  if (notify) notify();
  return true;
}

void SocketEvents::Unregister(int socket) {
  std::function<void()> notify;
  {
    std::lock_guard lock(impl_->mutex);
    if (impl_->sockets.erase(socket) == 0) return;
    if (impl_->epoll >= 0) epoll_ctl(impl_->epoll, EPOLL_CTL_DEL, socket, nullptr);
    notify = impl_->ChangedLocked();
  }
  if (notify) notify();
}

// Registrations hold the bare pointer, so this must run before the window is destroyed. The
// sockets themselves stay open.
void SocketEvents::ForgetWindow(CDialog* window) {
  std::function<void()> notify;
  {
    std::lock_guard lock(impl_->mutex);
    bool any = false;
    for (auto it = impl_->sockets.begin(); it != impl_->sockets.end();) {
      if (it->second.window == window) {
        if (impl_->epoll >= 0) epoll_ctl(impl_->epoll, EPOLL_CTL_DEL, it->first, nullptr);
        it = impl_->sockets.erase(it);
        any = true;
      } else {
        ++it;
      }
    }
    if (!any) return;
    notify = impl_->ChangedLocked();
  }
  if (notify) notify();
}

void SocketEvents::Rearm(int socket) {
  std::function<void()> notify;
  {
    std::lock_guard lock(impl_->mutex);
    auto it = impl_->sockets.find(socket);
    if (it == impl_->sockets.end() || !it->second.pending) return;
    it->second.pending = false;
    // Epoll tests the socket afresh when it is modified: with three datagrams waiting and one read
    // per message, each re-arm brings the next announcement.
    if (impl_->epoll >= 0) impl_->ArmLocked(socket, it->second, EPOLL_CTL_MOD);
    notify = impl_->ChangedLocked();
  }
  if (notify) notify();
}

bool SocketEvents::IsRegistered(int socket) const {
  std::lock_guard lock(impl_->mutex);
  return impl_->sockets.count(socket) != 0;
}

bool SocketEvents::IsPending(int socket) const {
  std::lock_guard lock(impl_->mutex);
  auto it = impl_->sockets.find(socket);
  return it != impl_->sockets.end() && it->second.pending;
}

SocketEvents& AsyncSelect() {
  static SocketEvents events;
  return events;
}

ssize_t ReceiveWithSource(int socket, std::span<uint8_t> buffer, SourceAddress& source, int flags) {
  sockaddr_in from{};
  socklen_t fromLength = sizeof from;
  ssize_t n = recvfrom(socket, buffer.data(), buffer.size(), flags,
                       reinterpret_cast<sockaddr*>(&from), &fromLength);
  // On failure source is left as it was.
  if (n >= 0) {
    source.ipHostOrder = ntohl(from.sin_addr.s_addr);
    source.port = ntohs(from.sin_port);
  }
  return n;
}

ssize_t ReceiveFrom(int socket, std::span<uint8_t> buffer, SourceAddress& source) {
  ssize_t n = ReceiveWithSource(socket, buffer, source, MSG_DONTWAIT);
  int saved = errno;
  // Re-armed even when the receive failed, or the socket would stay pending and silent. errno is
  // kept because the epoll call may change it before the caller looks.
  AsyncSelect().Rearm(socket);
  errno = saved;
  return n;
}

}  // namespace quorix
