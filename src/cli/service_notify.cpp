/*
 * Sends the service's state to systemd through sd_notify and derives the ping interval from the
 * watchdog's time-out.
 */
#include "cli/service_notify.h"

#include <systemd/sd-daemon.h>

namespace quorix::cli {

void NotifyReady(const std::string& status) {
  sd_notify(0, ("READY=1\nSTATUS=" + status).c_str());
}

void NotifyStatus(const std::string& status) {
  sd_notify(0, ("STATUS=" + status).c_str());
}

void NotifyStopping() {
  sd_notify(0, "STOPPING=1");
}

std::optional<std::chrono::milliseconds> WatchdogPingPeriod() {
  uint64_t usec = 0;
  if (sd_watchdog_enabled(0, &usec) <= 0 || usec == 0) return std::nullopt;
  // Microseconds to milliseconds and halved in one division: 30000000 gives 15000. Below 2000 the
  // quotient is 0 and becomes 1, so the period is never zero.
  return std::chrono::milliseconds(usec / 2000 > 0 ? usec / 2000 : 1);
}

void NotifyWatchdog() {
  sd_notify(0, "WATCHDOG=1");
}

}  // namespace quorix::cli
