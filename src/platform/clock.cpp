/*
 * Supplies one process-wide Clock: monotonic time and sleeping from the C++ library, calendar time
 * from the C library.
 */
#include "platform/clock.h"

#include <thread>

namespace quorix {
namespace {

class RealClock : public Clock {
 public:
  std::chrono::milliseconds Now() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
  }
  std::tm LocalTime() override {
    std::time_t t = std::time(nullptr);
    std::tm out{};
    // localtime_r fills the caller's struct, so threads share no static buffer.
    localtime_r(&t, &out);
    return out;
  }
  void SleepFor(std::chrono::milliseconds d) override { std::this_thread::sleep_for(d); }
};

}  // namespace

Clock& SystemClock() {
  static RealClock clock;
  return clock;
}

}  // namespace quorix
