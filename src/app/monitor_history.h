// The Monitor List's switches' last 24 hours, as each liveness tick (timer 1)
// left them: alive, not alive, or not yet answered. Shown in a row's tooltip:
// an hour a mark, the availability over the day and the last change. Kept by
// address for the switches in the list only.
#pragma once

#include <cstdint>
#include <string>

namespace quorix {

class Clock;

// After a liveness tick: one judgement for each monitored switch that has one.
void RecordMonitorHistory();
// The tooltip's lines for the switch at this address (empty for one without a
// judgement yet).
std::string MonitorHistoryText(uint32_t ip);
// The same for a row of the Monitor List, by its address cell.
std::string MonitorRowHistoryText(int row);
void ClearMonitorHistory();

// nullptr restores SystemClock(). Returns the previous one.
Clock* SetMonitorHistoryClock(Clock* clock);

}  // namespace quorix
