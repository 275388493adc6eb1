#include "net/socket_events.h"

#include <arpa/inet.h>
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
  uint64_t generation = 0;
  bool pending = false;
};

constexpr uint32_t kWatchEvents = EPOLLIN | EPOLLONESHOT;

}  // namespace

struct SocketEvents::Impl {
  mutable std::mutex mutex;
  std::map<int, Registration> sockets;
  uint64_t nextGeneration = 1;
  int epoll = -1;
  int wake = -1;
  std::thread thread;
  bool stopping = false;
  bool guiWait = false;

  bool OpenLocked() {
    if (epoll >= 0) return true;
    epoll = epoll_create1(EPOLL_CLOEXEC);
    if (epoll < 0) return false;
    wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = wake;
    epoll_ctl(epoll, EPOLL_CTL_ADD, wake, &ev);
    return true;
  }

  void StartLocked() {
    if (!OpenLocked() || thread.joinable() || stopping || guiWait) return;
    thread = std::thread([this] { Run(); });
  }

  // Ends our thread; the caller holds no lock.
  void EndThread() {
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
    // Drained, so that neither a later thread nor the GUI loop sees it.
    uint64_t count = 0;
    ssize_t ignored = read(wake, &count, sizeof count);
    (void)ignored;
  }

  void Run() {
    epoll_event events[64];
    for (;;) {
      int n = epoll_wait(epoll, events, 64, -1);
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

  // Marks a ready socket announced; false when it is no longer registered.
  bool Announce(int fd, uint64_t& generation) {
    std::lock_guard lock(mutex);
    auto it = sockets.find(fd);
    if (it == sockets.end()) return false;
    it->second.pending = true;
    generation = it->second.generation;
    return true;
  }

  void Deliver(int fd, uint64_t generation) {
    CDialog* window = nullptr;
    int message = 0;
    {
      std::lock_guard lock(mutex);
      auto it = sockets.find(fd);
      if (it == sockets.end() || it->second.generation != generation) return;
      window = it->second.window;
      message = it->second.message;
    }
    if (window) window->SendMessage(message, static_cast<uintptr_t>(fd), 1);
  }

  void RearmLocked(int fd) {
    auto it = sockets.find(fd);
    if (it == sockets.end() || !it->second.pending) return;
    it->second.pending = false;
    epoll_event ev{};
    ev.events = kWatchEvents;
    ev.data.fd = fd;
    epoll_ctl(epoll, EPOLL_CTL_MOD, fd, &ev);
  }
};

SocketEvents::SocketEvents() : impl_(new Impl) {}

SocketEvents::~SocketEvents() {
  Stop();
  if (impl_->epoll >= 0) close(impl_->epoll);
  if (impl_->wake >= 0) close(impl_->wake);
  delete impl_;
}

void SocketEvents::Stop() {
  {
    std::lock_guard lock(impl_->mutex);
    if (impl_->stopping) return;
    impl_->stopping = true;
  }
  impl_->EndThread();
  std::lock_guard lock(impl_->mutex);
  // The descriptors stay open until the destructor: a GUI loop may still watch
  // the epoll one, which stays quiet now that nothing is in it.
  for (const auto& entry : impl_->sockets) {
    epoll_ctl(impl_->epoll, EPOLL_CTL_DEL, entry.first, nullptr);
  }
  impl_->sockets.clear();
}

int SocketEvents::UseGuiThreadWait() {
  {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->OpenLocked()) return -1;
    impl_->guiWait = true;
  }
  impl_->EndThread();
  // Events our thread took but had not yet posted are lost with it: what is
  // still readable and unannounced is announced again.
  std::lock_guard lock(impl_->mutex);
  for (auto& [fd, registration] : impl_->sockets) {
    if (registration.pending) continue;
    epoll_event ev{};
    ev.events = kWatchEvents;
    ev.data.fd = fd;
    epoll_ctl(impl_->epoll, EPOLL_CTL_MOD, fd, &ev);
  }
  return impl_->epoll;
}

void SocketEvents::UseOwnThread() {
  std::lock_guard lock(impl_->mutex);
  impl_->guiWait = false;
  if (!impl_->sockets.empty()) impl_->StartLocked();
}

int SocketEvents::DispatchReady() {
  int epoll = -1;
  {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->guiWait || impl_->epoll < 0) return 0;
    epoll = impl_->epoll;
  }
  epoll_event events[64];
  int n = epoll_wait(epoll, events, 64, 0);
  struct Ready {
    int fd;
    uint64_t generation;
  };
  Ready ready[64];
  int count = 0;
  for (int i = 0; i < n; ++i) {
    int fd = events[i].data.fd;
    if (fd != impl_->wake && impl_->Announce(fd, ready[count].generation)) {
      ready[count++].fd = fd;
    }
  }
  // Every event is announced before any window runs, as our thread does.
  for (int i = 0; i < count; ++i) impl_->Deliver(ready[i].fd, ready[i].generation);
  return count;
}

bool SocketEvents::Register(int socket, CDialog* window, int message) {
  if (socket < 0) return false;
  std::lock_guard lock(impl_->mutex);
  if (impl_->stopping) return false;
  impl_->StartLocked();
  if (impl_->epoll < 0) return false;
  epoll_event ev{};
  ev.events = kWatchEvents;
  ev.data.fd = socket;
  bool known = impl_->sockets.count(socket) != 0;
  if (epoll_ctl(impl_->epoll, known ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, socket, &ev) != 0) {
    return false;
  }
  impl_->sockets[socket] = Registration{window, message, impl_->nextGeneration++, false};
  return true;
}

void SocketEvents::Unregister(int socket) {
  std::lock_guard lock(impl_->mutex);
  if (impl_->sockets.erase(socket) != 0 && impl_->epoll >= 0) {
    epoll_ctl(impl_->epoll, EPOLL_CTL_DEL, socket, nullptr);
  }
}

void SocketEvents::ForgetWindow(CDialog* window) {
  std::lock_guard lock(impl_->mutex);
  for (auto it = impl_->sockets.begin(); it != impl_->sockets.end();) {
    if (it->second.window == window) {
      epoll_ctl(impl_->epoll, EPOLL_CTL_DEL, it->first, nullptr);
      it = impl_->sockets.erase(it);
    } else {
      ++it;
    }
  }
}

void SocketEvents::Rearm(int socket) {
  std::lock_guard lock(impl_->mutex);
  impl_->RearmLocked(socket);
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

ssize_t ReceiveFrom(int socket, std::span<uint8_t> buffer, SourceAddress& source) {
  sockaddr_in from{};
  socklen_t fromLength = sizeof from;
  ssize_t n = recvfrom(socket, buffer.data(), buffer.size(), MSG_DONTWAIT,
                       reinterpret_cast<sockaddr*>(&from), &fromLength);
  int saved = errno;
  if (n >= 0) {
    source.ipHostOrder = ntohl(from.sin_addr.s_addr);
    source.port = ntohs(from.sin_port);
  }
  AsyncSelect().Rearm(socket);
  errno = saved;
  return n;
}

}  // namespace quorix
