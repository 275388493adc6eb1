// When poll --watch sends its rounds. Each round is planned from the moment the
// previous one began, never from where it should have been: after the process was
// stopped (SIGSTOP, a suspended laptop) one round follows at once, not the rounds
// the pause skipped, and a round that overran by more than an interval counts no
// misses, since its switches had no time to answer.
#pragma once

#include <chrono>

namespace quorix::cli {

class PollPlan {
 public:
  using Clock = std::chrono::steady_clock;

  PollPlan(Clock::duration interval, Clock::time_point start) : interval_(interval), next_(start) {}

  bool Due(Clock::time_point now) const { return now >= next_; }
  Clock::time_point Next() const { return next_; }

  // Begins a round at now (call it when Due). Returns whether the round that ends
  // counts a miss for each switch that did not answer: not for the first round,
  // nor after a pause.
  bool Begin(Clock::time_point now) {
    const bool counts = begun_ && now - next_ <= interval_;
    begun_ = true;
    next_ = now + interval_;
    return counts;
  }

 private:
  Clock::duration interval_;
  Clock::time_point next_;
  bool begun_ = false;
};

// The shortest --interval: polls closer together than a switch's usual answer
// time would mark live switches not alive.
inline constexpr double kMinPollIntervalSeconds = 0.2;

}  // namespace quorix::cli
