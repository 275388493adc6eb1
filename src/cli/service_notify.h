// What a long-running command tells systemd when it runs as a service: ready,
// still alive (the watchdog), stopping. Without systemd every call does nothing.
// No call ever waits: a message the manager's socket cannot take at once is
// dropped.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace quorix::cli {

void NotifyReady(const std::string& status);
void NotifyStatus(const std::string& status);
void NotifyStopping();
// How often to tell the watchdog we are alive (half its time-out), when it watches.
std::optional<std::chrono::milliseconds> WatchdogPingPeriod();
void NotifyWatchdog();

struct NotifyAddress {
  sockaddr_un address{};
  socklen_t length = 0;
};
// The socket NOTIFY_SOCKET names: a path, or an abstract name after '@'; none
// for any other form, or a name too long.
std::optional<NotifyAddress> NotifySocketAddress(std::string_view name);

}  // namespace quorix::cli
