#include "cli/service_notify.h"

#include <systemd/sd-daemon.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>

namespace quorix::cli {

namespace {

// sd_notify waits while the manager's socket is full, so a manager that does
// not read would hold up the caller's loop: its polls, its watchdog pings, its
// stop. Each message goes out on a non-blocking socket instead, and one that
// does not fit is dropped (the next ping says the same again).
void Notify(std::string_view message) {
  const char* name = std::getenv("NOTIFY_SOCKET");
  if (name == nullptr) return;
  const std::optional<NotifyAddress> to = NotifySocketAddress(name);
  if (!to) return;
  const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return;
  const ssize_t sent = sendto(fd, message.data(), message.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                              reinterpret_cast<const sockaddr*>(&to->address), to->length);
  (void)sent;
  close(fd);
}

}  // namespace

std::optional<NotifyAddress> NotifySocketAddress(std::string_view name) {
  constexpr size_t kRoom = sizeof(sockaddr_un::sun_path);
  NotifyAddress to;
  to.address.sun_family = AF_UNIX;
  if (name.size() >= 2 && name.front() == '@' && name.size() <= kRoom) {
    // An abstract name: a zero byte, then the name without a terminator; its
    // length is the address's.
    name.remove_prefix(1);
    name.copy(to.address.sun_path + 1, name.size());
    to.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    return to;
  }
  if (name.size() >= 2 && name.front() == '/' && name.size() < kRoom) {
    name.copy(to.address.sun_path, name.size());
    to.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size() + 1);
    return to;
  }
  return std::nullopt;
}

void NotifyReady(const std::string& status) {
  Notify("READY=1\nSTATUS=" + status);
}

void NotifyStatus(const std::string& status) {
  Notify("STATUS=" + status);
}

void NotifyStopping() {
  Notify("STOPPING=1");
}

std::optional<std::chrono::milliseconds> WatchdogPingPeriod() {
  uint64_t usec = 0;
  if (sd_watchdog_enabled(0, &usec) <= 0 || usec == 0) return std::nullopt;
  // Microseconds to milliseconds and halved in one division: 30000000 gives 15000. Below 2000 the
  // quotient is 0 and becomes 1, so the period is never zero.
  return std::chrono::milliseconds(usec / 2000 > 0 ? usec / 2000 : 1);
}

void NotifyWatchdog() {
  Notify("WATCHDOG=1");
}

}  // namespace quorix::cli
