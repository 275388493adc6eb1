// A clock that tests advance by hand; SleepFor advances it at once.
#pragma once

#include <chrono>
#include <ctime>

#include "platform/clock.h"

namespace quorix {

class ManualClock : public Clock {
 public:
  std::chrono::milliseconds Now() override { return now; }
  std::tm LocalTime() override { return local; }
  void SleepFor(std::chrono::milliseconds d) override {
    slept += d;
    now += d;
  }
  std::chrono::milliseconds now{0};
  std::chrono::milliseconds slept{0};
  std::tm local{};
};

}  // namespace quorix
