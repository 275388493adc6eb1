// A switch's day of judged rounds on a clock of the test's own: the buckets'
// states, the availability and the last change, before the first round, across
// a stopped poller and after the ring wraps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "watch/switch_history.h"

namespace quorix {
namespace {

using std::chrono::hours;
using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::seconds;
using TimePoint = SwitchHistory::TimePoint;

// A bucket boundary, far from the clock's epoch.
const TimePoint t0 = TimePoint(seconds(900 * 100000));

// The strip oldest first: u up, d down, m mixed, . unknown.
std::string Strip(const SwitchHistory& h, TimePoint now, int buckets) {
  std::string out;
  for (int back = buckets - 1; back >= 0; --back)
    out += ".udm"[static_cast<int>(h.Bucket(now, back))];
  return out;
}

std::string Times(int n, char c) {
  return std::string(static_cast<size_t>(n), c);
}

TEST(SwitchHistory, BucketsAvailabilityAndLastChangeFromTheJudgedRounds) {
  struct Segment {
    seconds from, to;  // rounds every period in [from, to) after t0
    bool up;
  };
  struct Case {
    const char* what;
    milliseconds period;
    std::vector<Segment> rounds;
    seconds readAt;  // after t0
    std::string strip;
    std::optional<double> availability;
    std::optional<seconds> lastChange;
  } cases[] = {
      {"all up for a day",
       seconds(15),
       {{seconds(0), hours(24), true}},
       hours(24) - seconds(1),
       Times(96, 'u'),
       1.0,
       seconds(0)},
      {"a down hour",
       seconds(15),
       {{seconds(0), hours(10), true}, {hours(10), hours(11), false}, {hours(11), hours(24), true}},
       hours(24) - seconds(1),
       Times(40, 'u') + Times(4, 'd') + Times(52, 'u'),
       23.0 / 24.0,
       hours(11)},
      {"unknown before the first round",
       seconds(15),
       {{hours(20), hours(24), true}},
       hours(24) - seconds(1),
       Times(80, '.') + Times(16, 'u'),
       1.0,
       hours(20)},
      {"no round yet", seconds(15), {}, hours(1), Times(96, '.'), std::nullopt, std::nullopt},
      {"a stopped poller leaves its buckets unknown, now's too",
       seconds(15),
       {{seconds(0), hours(12), true}, {hours(14), hours(23), false}},
       hours(24) - seconds(1),
       Times(48, 'u') + Times(8, '.') + Times(36, 'd') + Times(4, '.'),
       48.0 / 84.0,
       hours(14)},
      {"a bucket half down is mixed",
       seconds(15),
       {{seconds(0), minutes(30), true},
        {minutes(30), seconds(2250), false},
        {seconds(2250), hours(1), true}},
       hours(1) - seconds(1),
       Times(92, '.') + "uumu",
       (240.0 - 30.0) / 240.0,
       seconds(2250)},
      {"wrap: the day before is dropped",
       seconds(15),
       {{seconds(0), hours(6), false}, {hours(6), hours(30), true}},
       hours(30) - seconds(1),
       Times(96, 'u'),
       1.0,
       hours(6)},
      {"wrap at the edge: the oldest bucket is the day's first",
       seconds(15),
       {{seconds(0), hours(6) + minutes(15), false}, {hours(6) + minutes(15), hours(30), true}},
       hours(30) - seconds(1),
       "d" + Times(95, 'u'),
       95.0 / 96.0,
       hours(6) + minutes(15)},
      {"a long period: a bucket a period",
       hours(1),
       {{seconds(0), hours(24), true}},
       hours(24) - seconds(1),
       Times(24, 'u'),
       1.0,
       seconds(0)},
  };
  for (const Case& c : cases) {
    SwitchHistory h;
    for (const Segment& s : c.rounds)
      for (auto t = std::chrono::duration_cast<milliseconds>(s.from); t < s.to; t += c.period)
        h.Record(t0 + t, s.up, c.period);
    const TimePoint at = t0 + c.readAt;
    EXPECT_EQ(Strip(h, at, SwitchHistory::SpanBuckets(c.period)), c.strip) << c.what;
    EXPECT_EQ(h.Availability(at).has_value(), c.availability.has_value()) << c.what;
    if (c.availability && h.Availability(at)) {
      EXPECT_DOUBLE_EQ(*h.Availability(at), *c.availability) << c.what;
    }
    EXPECT_EQ(h.LastChange(), c.lastChange ? std::optional(t0 + *c.lastChange) : std::nullopt)
        << c.what;
  }
}

TEST(SwitchHistory, WidthsAndBucketStarts) {
  EXPECT_EQ(SwitchHistory::BucketWidth(seconds(15)), minutes(15));
  EXPECT_EQ(SwitchHistory::BucketWidth(minutes(20)), minutes(20));
  EXPECT_EQ(SwitchHistory::SpanBuckets(seconds(15)), 96);
  EXPECT_EQ(SwitchHistory::SpanBuckets(minutes(20)), 72);
  EXPECT_EQ(SwitchHistory::SpanBuckets(hours(48)), 1);
  SwitchHistory h;
  EXPECT_EQ(h.BucketStart(t0 + minutes(20), 0), t0 + minutes(15));
  EXPECT_EQ(h.BucketStart(t0 + minutes(20), 2), t0 - minutes(15));
  // Much later, the last day holds nothing: the old rounds are not shown as now's.
  h.Record(t0, false, seconds(15));
  EXPECT_EQ(Strip(h, t0 + hours(48), 96), Times(96, '.'));
  EXPECT_FALSE(h.Availability(t0 + hours(48)));
  EXPECT_EQ(h.LastChange(), t0);  // the last change stays known
}

}  // namespace
}  // namespace quorix
