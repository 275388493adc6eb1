/*
 * Keeps a map from address to SwitchHistory, fed by the liveness tick and read back as tooltip
 * text. Recording rebuilds the map from the monitor table, so the table decides which histories
 * survive. The text functions turn buckets into a row of marks, then add the availability and the
 * last change. The map has no lock, so callers must stay on the GUI thread.
 */
#include "app/monitor_history.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>

#include "devices/device_tables.h"
#include "devices/liveness.h"
#include "devices/row_display.h"
#include "platform/clock.h"
#include "platform/process_state.h"
#include "protocol/text_codec.h"
#include "ui/report_ctrl.h"
#include "watch/switch_history.h"

namespace quorix {

namespace {

Clock* g_clock = nullptr;

Clock& HistoryClock() {
  return g_clock ? *g_clock : SystemClock();
}

// The GUI thread's own: ticks and tooltips both run on it.
std::map<uint32_t, SwitchHistory>& Histories() {
  static std::map<uint32_t, SwitchHistory> histories;
  return histories;
}

SwitchHistory::TimePoint Now() {
  return SwitchHistory::TimePoint(HistoryClock().Now());
}

// A mark for an hour's buckets: high for alive, low for not alive.
const char* Mark(const SwitchHistory& h, SwitchHistory::TimePoint now, int newestBack, int per) {
  bool up = false, down = false;
  for (int back = newestBack; back < newestBack + per; ++back) {
    // One Mixed bucket sets both flags and so is enough for the half-high mark.
    const BucketState s = h.Bucket(now, back);
    up |= s == BucketState::Up || s == BucketState::Mixed;
    down |= s == BucketState::Down || s == BucketState::Mixed;
  }
  if (up && down) return "\u2584";
  if (up) return "\u2587";
  return down ? "\u2581" : "\u00B7";
}

std::string Availability(double a) {
  // Only a full 1.0 reads 100 %; 0.99999 becomes floor(9999.9) / 100 and shows as 99.99 %.
  if (a >= 1.0) return "100 %";
  char text[32];
  // Cut, not rounded: 99.999 % is no 100 %.
  std::snprintf(text, sizeof text, "%.2f %%", std::floor(a * 10000.0) / 100.0);
  return text;
}

// A time of the history's clock in the event log's local form.
std::string LocalText(SwitchHistory::TimePoint t, SwitchHistory::TimePoint now) {
  // Only the age of t counts: it is taken off the clock's present local time. The -1 lets mktime
  // find out whether summer time applies now, and localtime_r decides it afresh for the earlier
  // moment.
  std::tm local = HistoryClock().LocalTime();
  local.tm_isdst = -1;
  const std::time_t at =
      std::mktime(&local) - std::chrono::duration_cast<std::chrono::seconds>(now - t).count();
  std::tm tm{};
  localtime_r(&at, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%m/%d/%Y %H:%M:%S", &tm);
  return text;
}

}  // namespace

void RecordMonitorHistory() {
  const auto now = Now();
  const auto period = PollInterval();
  DeviceTable& table = MonitorTable();
  std::map<uint32_t, SwitchHistory> kept;
  for (int i = 0; i < kTableSize && table.slot[i].ipText[0] != 0; ++i) {
    const DeviceRecord& r = table.slot[i];
    auto it = Histories().find(r.ipAddress);
    SwitchHistory& h = kept[r.ipAddress];
    if (it != Histories().end()) h = it->second;
    // Any other state records nothing, but the switch stays in the map, perhaps with an empty
    // history.
    if (r.aliveState == 1 || r.aliveState == 2) h.Record(now, r.aliveState == 1, period);
  }
  // Switches no longer listed take their history with them.
  Histories().swap(kept);
}

std::string MonitorHistoryText(uint32_t ip) {
  auto it = Histories().find(ip);
  if (it == Histories().end() || it->second.Empty()) return {};
  const SwitchHistory& h = it->second;
  const auto now = Now();
  const int span = SwitchHistory::SpanBuckets(PollInterval());
  // With a span of 288 buckets, per is 12 and marks 24: the first mark covers buckets 287 to 276
  // back, the last 11 to 0. Below 24 buckets, max keeps per from being a zero divisor.
  const int per = std::max(1, span / 24), marks = span / per;
  std::string text = "Last 24 hours, an hour a mark: ";
  for (int m = marks - 1; m >= 0; --m) text += Mark(h, now, m * per, per);
  text += "\n\u2587 alive, \u2581 not alive, \u2584 both, \u00B7 not checked";
  if (auto a = h.Availability(now)) text += "\nAlive over 24 hours: " + Availability(*a);
  if (auto change = h.LastChange()) text += "\nLast change: " + LocalText(*change, now);
  return text;
}

std::string MonitorRowHistoryText(int row) {
  const CReportCtrl* list = MainWindowParts().monitorList;
  if (list == nullptr || row < 0 || row >= list->GetItemCount()) return {};
  uint32_t ip = 0;
  if (!ParseDotted(list->GetItemText(row, kMonIp), ip)) return {};
  return MonitorHistoryText(ip);
}

void ClearMonitorHistory() {
  Histories().clear();
}

// The clock is not owned, and times already recorded are not converted to the new one.
Clock* SetMonitorHistoryClock(Clock* clock) {
  Clock* previous = g_clock;
  g_clock = clock;
  return previous;
}

}  // namespace quorix
