// The event log's process-wide state: the clock whose local time stamps its
// lines (the system clock unless a test installed one).
#pragma once

namespace quorix {

class Clock;

// nullptr restores SystemClock(). Returns the previous one.
Clock* SetEventLogClock(Clock* clock);

}  // namespace quorix
