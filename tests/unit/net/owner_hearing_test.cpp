// Whether a client's owner answers, driven with made-up times: when it asks,
// when the owner is silent, and which rounds may be judged.
#include "net/owner_hearing.h"

#include <gtest/gtest.h>

namespace quorix {
namespace {

using std::chrono::milliseconds;
using Time = OwnerHearing::Time;

Time At(int ms) {
  return Time{} + std::chrono::hours(1) + milliseconds(ms);
}

TEST(OwnerHearing, AnOwnerThatAnswersIsAskedEveryFewHundredMillisecondsAndJudgedBy) {
  OwnerHearing h(At(0));
  EXPECT_TRUE(h.TakeEchoDue(At(0)));
  EXPECT_FALSE(h.TakeEchoDue(At(100)));  // one out at a time
  h.Heard(At(5), true);
  EXPECT_FALSE(h.TakeEchoDue(At(200)));  // not yet kEchoEvery since the last
  EXPECT_TRUE(h.TakeEchoDue(At(250)));
  h.Heard(At(260), true);
  EXPECT_FALSE(h.Silent(At(5000)));
  EXPECT_TRUE(h.AnsweredThroughout(At(100), At(900)));
  // Nothing heard since the round began: its answers may not have come back.
  EXPECT_FALSE(h.AnsweredThroughout(At(300), At(900)));
}

TEST(OwnerHearing, AnOwnerThatStopsIsSilentAndNoRoundAcrossItsGapIsJudged) {
  OwnerHearing h(At(0));
  ASSERT_TRUE(h.TakeEchoDue(At(0)));
  h.Heard(At(1), true);
  h.Heard(At(300), false);  // a switch's answer relayed, then the owner stops
  ASSERT_TRUE(h.TakeEchoDue(At(400)));
  EXPECT_TRUE(h.AnsweredThroughout(At(0), At(800)));   // the echo is out 400 ms
  EXPECT_FALSE(h.AnsweredThroughout(At(0), At(900)));  // out 500 ms: not read in time
  EXPECT_FALSE(h.Silent(At(2399)));
  EXPECT_TRUE(h.Silent(At(2400)));
  // It resumes: not silent, but a round that began before it came back is not judged.
  h.Heard(At(6000), true);
  EXPECT_FALSE(h.Silent(At(6000)));
  EXPECT_FALSE(h.AnsweredThroughout(At(5000), At(6100)));
  EXPECT_TRUE(h.TakeEchoDue(At(6250)));
  h.Heard(At(6251), true);
  EXPECT_TRUE(h.AnsweredThroughout(At(6001), At(6300)));
}

}  // namespace
}  // namespace quorix
