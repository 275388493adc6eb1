// Liveness of the monitored switches: a worker thread polls every monitored switch
// once per refresh time; timer 1 of the main window checks the answers, polls the
// switches that missed one again and marks those that missed three ("Not alive").
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "devices/process_state.h"

namespace quorix {

inline constexpr int kLivenessTimer = 1;
// Used while no refresh time was read (0 or less): the worker must not spin.
inline constexpr int kFallbackRefreshSeconds = 15;

// The refresh time of an Option > Refresh time item (kCmdRefresh...), or 0 for another id; and the
// reverse (0 when the seconds match no item).
int RefreshSecondsForMenu(int menuId);
int RefreshMenuForSeconds(int seconds);

// Counts one poll for monitor slot `slot` (any thread).
void NotePoll(int slot);
// Counts one poll for every monitored switch (before a broadcast request).
void NotePollAll();
// Timer 1: logs and marks the switches that missed three polls, polls again those
// that missed one or two.
void CheckLiveness();
// Menu handler: check mark, timer 1 period, the settings file.
void SetRefreshTime(int seconds);

// The time between two passes of the poll worker.
std::chrono::milliseconds PollInterval();

// One pass over the monitor table: NotePoll and a poll request per monitored
// switch. Returns the number of polls sent.
int PollAllMonitored();

// The poll thread. Stoppable: Stop() (or destruction) wakes it and joins it.
class PollWorker {
 public:
  // Sleeps between passes; returns false when the worker should stop. The default
  // waits on the worker's condition variable, so Stop() cuts a sleep short.
  using Waiter = std::function<bool(std::chrono::milliseconds)>;

  PollWorker() = default;
  explicit PollWorker(Waiter waiter) : waiter_(std::move(waiter)) {}
  ~PollWorker() { Stop(); }
  PollWorker(const PollWorker&) = delete;
  PollWorker& operator=(const PollWorker&) = delete;

  void Start();
  void Stop();
  bool Running() const { return thread_.joinable(); }
  int Passes() const { return passes_.load(); }

 private:
  void Run();
  bool Sleep(std::chrono::milliseconds d);

  Waiter waiter_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::atomic<int> passes_{0};
};

}  // namespace quorix
