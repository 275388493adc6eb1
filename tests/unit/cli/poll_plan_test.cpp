// poll --watch's rounds on a hand-driven clock: rounds planned from when they
// begin, and a pause (SIGSTOP) is one late round that counts no misses.
#include <gtest/gtest.h>

#include "cli/poll_plan.h"

namespace quorix::cli {
namespace {

using std::chrono::milliseconds;

TEST(CliPollPlan, APauseGivesOneRoundWithoutMissesAndThePlanRestartsFromNow) {
  const PollPlan::Clock::time_point t0{};
  PollPlan plan(milliseconds(500), t0);
  ASSERT_TRUE(plan.Due(t0));
  EXPECT_FALSE(plan.Begin(t0)) << "the first round ends no earlier round";
  EXPECT_FALSE(plan.Due(t0 + milliseconds(499)));
  ASSERT_TRUE(plan.Due(t0 + milliseconds(500)));
  EXPECT_TRUE(plan.Begin(t0 + milliseconds(510))) << "a round on time counts its misses";
  EXPECT_EQ(plan.Next(), t0 + milliseconds(1010));

  // Stopped for 8 s: one round at once, counting nothing, then the next from now.
  const auto resumed = t0 + milliseconds(9010);
  ASSERT_TRUE(plan.Due(resumed));
  EXPECT_FALSE(plan.Begin(resumed));
  EXPECT_FALSE(plan.Due(resumed + milliseconds(1))) << "no catch-up rounds";
  EXPECT_EQ(plan.Next(), resumed + milliseconds(500));
  EXPECT_TRUE(plan.Begin(plan.Next()));
}

}  // namespace
}  // namespace quorix::cli
