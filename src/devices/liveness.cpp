/*
 * Tracks whether monitored switches still answer, with two counters in each record. Every poll is
 * counted by NotePollOn before it is sent; CheckLiveness reads the counters, polls again after one
 * or two misses and reports the switch not alive from three on. PollWorker repeats
 * PollAllMonitored on its own thread, sleeping for the refresh time between passes. The walks stop
 * at the first empty slot, so monitor records must stay packed.
 */
#include "devices/liveness.h"

#include <array>
#include <string>

#include "devices/device_tables.h"
#include "devices/liveness_notice.h"
#include "devices/row_display.h"
#include "eventlog/event_log.h"
#include "net/transport.h"
#include "platform/menu.h"
#include "platform/wnd.h"
#include "protocol/bytes.h"
#include "protocol/mgmt.h"
#include "protocol/printable_text.h"
#include "settings/define_ecf.h"
#include "settings/settings.h"

namespace quorix {

namespace {

constexpr std::array<std::pair<int, int>, 5> kRefreshItems{{
    {kCmdRefresh15, 15},
    {kCmdRefresh30, 30},
    {kCmdRefresh60, 60},
    {kCmdRefresh120, 120},
    {kCmdRefresh300, 300},
}};

// The counters are shared with the poll worker: read and written whole, atomically.
void NotePollOn(DeviceRecord& r) {
  // An answer since the last poll clears both counters; otherwise the last poll counts as missed.
  // After an answer, the next calls without one leave missed at 0, 1, 2 and 3. Polls are counted,
  // not intervals, so extra polls from Discover or CheckLiveness bring the limit nearer.
  auto answered = AnsweredRef(r);
  auto missed = MissedPollsRef(r);
  if (answered.load() == 1) {
    answered.store(0);
    missed.store(0);
  } else {
    missed.fetch_add(1);
  }
}

// A bare poll request; each send writes its adapter's MAC into it.
std::array<uint8_t, kHeaderSize> PollRequest() {
  std::array<uint8_t, kHeaderSize> request{};
  BuildHeader(request, kCmdPoll, CurrentSettings().protocolId);
  return request;
}

}  // namespace

int RefreshSecondsForMenu(int menuId) {
  for (auto [id, seconds] : kRefreshItems) {
    if (id == menuId) return seconds;
  }
  return 0;
}

int RefreshMenuForSeconds(int seconds) {
  for (auto [id, s] : kRefreshItems) {
    if (s == seconds) return id;
  }
  return 0;
}

void NotePoll(int slot) {
  if (slot < 0 || slot >= kTableSize) return;
  NotePollOn(MonitorTable().slot[slot]);
}

void NotePollAll() {
  DeviceTable& table = MonitorTable();
  for (int i = 0; i < kTableSize && table.slot[i].ipText[0] != 0; ++i) {
    NotePollOn(table.slot[i]);
  }
}

void CheckLiveness() {
  char stamp[20] = {};
  FormatLogTimeStamp(stamp);
  auto request = PollRequest();
  DeviceTable& table = MonitorTable();
  for (int i = 0; i < kTableSize && table.slot[i].ipText[0] != 0; ++i) {
    DeviceRecord& r = table.slot[i];
    uint32_t missed = MissedPollsRef(r).load();
    // Zero misses without an answer means the latest poll is still open or none was counted, so
    // there is nothing to judge yet.
    if (AnsweredRef(r).load() != 0 || missed == 0) continue;
    if (missed >= 3) {
      // The address text may come from a Monitor List file.
      std::string line = std::string(FieldText(stamp)) + " " + PrintableText(FieldText(r.ipText)) +
                         " Not alive \r\n";
      AppendToEventLog(line);
      // Kept before the overwrite, since the change notice needs both the old and the new state.
      const int wasState = static_cast<int>(r.aliveState);
      r.aliveState = 2;
      r.notAliveLogged = kImageNotAlive;
      ShowMonitorRow(i);
      NoteAliveStateChange(r, wasState, static_cast<int>(r.aliveState));
    } else if (r.notAliveLogged != kImageNotAlive) {
      // Counted before the send: a quick answer arriving before the count would be taken for the
      // answer to the earlier poll.
      NotePoll(i);
      Network().SendUnicast(r.ipAddress, request);
    }
  }
}

void SetRefreshTime(int seconds) {
  CDialog* window = MainWindowParts().window;
  // A time that no menu item offers gives 0, which leaves all the items unchecked.
  int chosen = RefreshMenuForSeconds(seconds);
  if (window != nullptr && window->GetMenu() != nullptr) {
    for (auto [id, s] : kRefreshItems) window->GetMenu()->CheckMenuItem(id, id == chosen);
    window->MenuChangedNotify();
  }
  // Atomic because the poll worker reads it from its own thread in PollInterval.
  CurrentSettings().refresh_time.store(seconds);
  if (window != nullptr) {
    window->KillTimer(kLivenessTimer);
    window->SetTimer(kLivenessTimer, seconds * 1000);
  }
  SaveSetting(kSetRefreshTime, std::to_string(seconds), window);
}

std::chrono::milliseconds PollInterval() {
  int seconds = CurrentSettings().refresh_time.load();
  if (seconds <= 0) seconds = kFallbackRefreshSeconds;
  return std::chrono::milliseconds(int64_t{seconds} * 1000);
}

int PollAllMonitored() {
  auto request = PollRequest();
  DeviceTable& table = MonitorTable();
  int sent = 0;
  for (int i = 0; i < kTableSize; ++i) {
    uint32_t ip;
    {
      // Only one slot at a time, and never across the send: the GUI thread moves
      // records under the same lock.
      MonitorTableLock lock(MonitorTableMutex());
      ip = table.slot[i].ipAddress;
      if (ip == 0) break;
      NotePollOn(table.slot[i]);
    }
    Network().SendUnicast(ip, request);
    ++sent;
  }
  return sent;
}

void PollWorker::Start() {
  if (thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Cleared before the thread exists; a flag left from an earlier Stop would end Run at once.
    stop_ = false;
  }
  thread_ = std::thread([this] { Run(); });
}

void PollWorker::Stop() {
  {
    // Set under the mutex, so the worker cannot miss the wake between testing the flag and going
    // to sleep. The join comes after the lock is released, because Run needs the mutex to see the
    // flag and leave.
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool PollWorker::Sleep(std::chrono::milliseconds d) {
  // A given waiter replaces the timed wait and can end the worker by returning false; a stop
  // requested meanwhile still counts.
  if (waiter_) {
    if (!waiter_(d)) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    return !stop_;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  // The wait yields true when stopped, so the negation makes true mean that the full time passed
  // and another pass is due.
  return !wake_.wait_for(lock, d, [this] { return stop_; });
}

void PollWorker::Run() {
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stop_) return;
    }
    PollAllMonitored();
    passes_.fetch_add(1);
    // Read again each pass: a new refresh time takes effect after this sleep.
    if (!Sleep(PollInterval())) return;
  }
}

}  // namespace quorix
