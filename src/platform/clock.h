// Time seam: wall-clock for the log's time stamp, a monotonic clock for timers,
// and sleeps that tests can make instant.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>

#include "platform/process_state.h"

namespace quorix {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::chrono::milliseconds Now() = 0;  // monotonic
  virtual std::tm LocalTime() = 0;
  virtual void SleepFor(std::chrono::milliseconds d) = 0;
};

}  // namespace quorix
