// A switch's last 24 hours as the judged rounds saw it: a fixed ring of buckets
// (15 minutes each, or one period when the period is longer), each counting the
// rounds judged up and down in it. Fixed size and no allocation, so that
// thousands of switches stay cheap; times are the caller's monotonic clock, so a
// test drives it with a clock of its own.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>

namespace quorix {

enum class BucketState : uint8_t { Unknown, Up, Down, Mixed };
const char* BucketStateName(BucketState s);  // "unknown", "up", "down", "mixed"

class SwitchHistory {
 public:
  using Duration = std::chrono::steady_clock::duration;
  using TimePoint = std::chrono::steady_clock::time_point;

  static constexpr int kBuckets = 96;
  static constexpr std::chrono::hours kSpan{24};

  // 15 minutes, or the period when longer (a bucket holds at least one round).
  static std::chrono::seconds BucketWidth(std::chrono::milliseconds period);
  // The buckets that cover kSpan at that width (1 to kBuckets).
  static int SpanBuckets(std::chrono::milliseconds period);

  // A round judged at now, with the face's period.
  void Record(TimePoint now, bool up, std::chrono::milliseconds period);

  // The bucket `back` buckets before the one holding now (0: now's own).
  BucketState Bucket(TimePoint now, int back) const;
  // Where that bucket starts, on the same clock.
  TimePoint BucketStart(TimePoint now, int back) const;
  // Rounds judged up / rounds judged over the span before now; nullopt when none.
  std::optional<double> Availability(TimePoint now) const;
  // When a judgement first differed from the one before (the first one included).
  std::optional<TimePoint> LastChange() const;
  bool Empty() const { return newest_ < 0; }

 private:
  struct Counts {
    uint16_t up = 0, down = 0;
  };
  int64_t BucketOf(TimePoint t) const;
  const Counts* At(int64_t bucket) const;

  std::array<Counts, kBuckets> counts_{};
  int64_t newest_ = -1;  // the bucket of the last judgement
  Duration::rep lastChange_ = 0;
  uint32_t widthSeconds_ = 900;
  BucketState last_ = BucketState::Unknown;  // the last judgement: Up or Down
};

}  // namespace quorix
