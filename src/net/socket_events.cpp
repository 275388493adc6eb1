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

  void StartLocked() {
    if (thread.joinable() || stopping) return;
    epoll = epoll_create1(EPOLL_CLOEXEC);
    wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = wake;
    epoll_ctl(epoll, EPOLL_CTL_ADD, wake, &ev);
    thread = std::thread([this] { Run(); });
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
        {
          std::lock_guard lock(mutex);
          auto it = sockets.find(fd);
          if (it == sockets.end()) continue;
          it->second.pending = true;
          generation = it->second.generation;
        }
        // Posted outside the lock: a dispatcher may run the call at once.
        PostToGui([this, fd, generation] { Deliver(fd, generation); });
      }
    }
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
  delete impl_;
}

void SocketEvents::Stop() {
  {
    std::lock_guard lock(impl_->mutex);
    if (impl_->stopping) return;
    impl_->stopping = true;
    if (impl_->wake >= 0) {
      uint64_t one = 1;
      ssize_t ignored = write(impl_->wake, &one, sizeof one);
      (void)ignored;
    }
  }
  if (impl_->thread.joinable()) impl_->thread.join();
  std::lock_guard lock(impl_->mutex);
  impl_->sockets.clear();
  if (impl_->epoll >= 0) close(impl_->epoll);
  if (impl_->wake >= 0) close(impl_->wake);
  impl_->epoll = impl_->wake = -1;
}

bool SocketEvents::Register(int socket, CDialog* window, int message) {
  if (socket < 0) return false;
  std::lock_guard lock(impl_->mutex);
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
