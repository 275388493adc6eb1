/*
 * Counts judged rounds up and down per stretch of time in a fixed ring, and answers questions
 * about the last day from it. Record() turns a time into an absolute bucket number, empties the
 * slots it moves past and counts there; the readers go through At(), which refuses numbers outside
 * the newest 96. Readers use the width Record() stored, so their times must come from the same
 * clock.
 */
#include "watch/switch_history.h"

#include <algorithm>
#include <limits>

namespace quorix {

namespace {

void Count(uint16_t& n) {
  if (n < std::numeric_limits<uint16_t>::max()) ++n;  // saturates past 65,535 a bucket
}

}  // namespace

const char* BucketStateName(BucketState s) {
  switch (s) {
    case BucketState::Up:
      return "up";
    case BucketState::Down:
      return "down";
    case BucketState::Mixed:
      return "mixed";
    case BucketState::Unknown:
      break;
  }
  return "unknown";
}

std::chrono::seconds SwitchHistory::BucketWidth(std::chrono::milliseconds period) {
  const auto rounded = std::chrono::ceil<std::chrono::seconds>(period);
  return std::max<std::chrono::seconds>(std::chrono::minutes(15), rounded);
}

// Rounds up, so that the span is covered: 900 s gives 96 buckets, 7,000 s gives 13 rather than 12.
int SwitchHistory::SpanBuckets(std::chrono::milliseconds period) {
  const auto width = BucketWidth(period);
  const auto n = (std::chrono::seconds(kSpan) + width - std::chrono::seconds(1)) / width;
  return static_cast<int>(std::clamp<int64_t>(n, 1, kBuckets));
}

int64_t SwitchHistory::BucketOf(TimePoint t) const {
  const auto s = std::chrono::floor<std::chrono::seconds>(t.time_since_epoch()).count();
  const int64_t w = widthSeconds_;
  // Plain division would put -1 s in bucket 0. This rounds down: with a width of 900, -1 and -900
  // give -1, and -901 gives -2.
  return s >= 0 ? s / w : (s - w + 1) / w;
}

void SwitchHistory::Record(TimePoint now, bool up, std::chrono::milliseconds period) {
  const auto width = static_cast<uint32_t>(BucketWidth(period).count());
  if (width != widthSeconds_) {
    *this = SwitchHistory{};  // buckets of another width do not compare
    widthSeconds_ = width;
  }
  const int64_t b = BucketOf(now);
  if (newest_ < 0 || b - newest_ >= kBuckets) {
    counts_.fill({});
    newest_ = b;
  }
  // A slot may still hold counts from a full turn ago, so each one moved into is emptied: going
  // from 100 to 103 clears slots 5, 6 and 7.
  for (; newest_ < b;) counts_[static_cast<size_t>(++newest_ % kBuckets)] = {};
  if (b <= newest_ - kBuckets) return;  // older than the ring (a clock gone back)
  Counts& c = counts_[static_cast<size_t>(b % kBuckets)];
  Count(up ? c.up : c.down);
  const BucketState judged = up ? BucketState::Up : BucketState::Down;
  if (judged != last_) {
    last_ = judged;
    lastChange_ = now.time_since_epoch().count();
  }
}

const SwitchHistory::Counts* SwitchHistory::At(int64_t bucket) const {
  if (newest_ < 0 || bucket > newest_ || bucket <= newest_ - kBuckets || bucket < 0) return nullptr;
  return &counts_[static_cast<size_t>(bucket % kBuckets)];
}

BucketState SwitchHistory::Bucket(TimePoint now, int back) const {
  const Counts* c = At(BucketOf(now) - back);
  if (c == nullptr || (c->up == 0 && c->down == 0)) return BucketState::Unknown;
  if (c->down == 0) return BucketState::Up;
  return c->up == 0 ? BucketState::Down : BucketState::Mixed;
}

SwitchHistory::TimePoint SwitchHistory::BucketStart(TimePoint now, int back) const {
  return TimePoint(std::chrono::seconds((BucketOf(now) - back) * int64_t{widthSeconds_}));
}

std::optional<double> SwitchHistory::Availability(TimePoint now) const {
  // The stored width serves as the period here: it is whole seconds and at least 900, so
  // BucketWidth() returns it unchanged.
  const int n = SpanBuckets(std::chrono::seconds(widthSeconds_));
  uint64_t up = 0, judged = 0;
  for (int back = 0; back < n; ++back) {
    if (const Counts* c = At(BucketOf(now) - back)) {
      up += c->up;
      judged += c->up + c->down;
    }
  }
  if (judged == 0) return std::nullopt;
  return static_cast<double>(up) / static_cast<double>(judged);
}

std::optional<SwitchHistory::TimePoint> SwitchHistory::LastChange() const {
  if (last_ == BucketState::Unknown) return std::nullopt;
  return TimePoint(Duration(lastChange_));
}

}  // namespace quorix
// The 96 buckets of 4 bytes take 384 of these; each WatchedSwitch holds its history by value.
static_assert(sizeof(quorix::SwitchHistory) <= 416, "a few hundred bytes a switch");
