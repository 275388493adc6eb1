// What a long-running command tells systemd when it runs as a service: ready,
// still alive (the watchdog), stopping. Without systemd every call does nothing.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace quorix::cli {

void NotifyReady(const std::string& status);
void NotifyStatus(const std::string& status);
void NotifyStopping();
// How often to tell the watchdog we are alive (half its time-out), when it watches.
std::optional<std::chrono::milliseconds> WatchdogPingPeriod();
void NotifyWatchdog();

}  // namespace quorix::cli
