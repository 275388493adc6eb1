// The watched switches of poll and serve on a clock of the test's own: the
// rounds, what counts as a switch's answer, the judged states and their changes.
#include <gtest/gtest.h>

#include <cstring>
#include <tuple>

#include "protocol/header.h"
#include "support/switch_answer.h"
#include "watch/poller.h"

namespace quorix {
namespace {

using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::seconds;

using test::SwitchAnswer;

constexpr uint32_t kA = 0x0A4D0101, kB = 0x0A4D0102;

struct PollerTest : ::testing::Test {
  PollClock::time_point t0 = PollClock::time_point(seconds(1000));
  Poller poller{seconds(15), seconds(3)};
  void SetUp() override { poller.SetListed({{kA, "02510a4d0101", "file-a"}, {kB, "", ""}}); }
  const WatchedSwitch& Get(uint32_t ip) {
    static PollerSnapshot last;
    last = poller.Snapshot();
    for (const WatchedSwitch& s : last.switches)
      if (s.ip == ip) return s;
    ADD_FAILURE() << "no switch " << ip;
    return last.switches.front();
  }
};

TEST_F(PollerTest, ARoundPollsAllThenResendsToTheSilentOnlyAndJudgesAtTheWindowsEnd) {
  EXPECT_EQ(poller.Due(t0), (std::vector<uint32_t>{kA, kB}));
  EXPECT_EQ(poller.NextDue(), t0 + seconds(1));
  EXPECT_TRUE(poller.Due(t0 + milliseconds(999)).empty());
  poller.OnReply(SwitchAnswer("02510a4d0101", "core"), kA, t0 + milliseconds(4), 1.7e9);
  EXPECT_EQ(poller.Due(t0 + seconds(1)), (std::vector<uint32_t>{kB}));
  EXPECT_EQ(poller.Due(t0 + seconds(2)), (std::vector<uint32_t>{kB}));
  EXPECT_EQ(poller.NextDue(), t0 + seconds(3));
  EXPECT_TRUE(poller.Due(t0 + milliseconds(2999)).empty());
  EXPECT_EQ(Get(kA).state, SwitchState::Up);
  EXPECT_EQ(Get(kB).state, SwitchState::Unknown);  // not judged before the window ends
  EXPECT_EQ(Get(kA).name, "core");
  EXPECT_DOUBLE_EQ(*Get(kA).roundTripSeconds, 0.004);

  EXPECT_TRUE(poller.Due(t0 + seconds(3)).empty());
  EXPECT_EQ(Get(kB).state, SwitchState::Down);
  EXPECT_EQ(Get(kB).stateChanges, 0u);  // from unknown: no change between up and down
  EXPECT_DOUBLE_EQ(poller.Snapshot().lastRoundSeconds, 0.004);
  EXPECT_EQ(poller.Snapshot().rounds, 1u);
  EXPECT_EQ(poller.NextDue(), t0 + seconds(15));
  EXPECT_TRUE(poller.Due(t0 + seconds(14)).empty());
  EXPECT_EQ(poller.Due(t0 + seconds(15)), (std::vector<uint32_t>{kA, kB}));
}

TEST_F(PollerTest, ASwitchThatStopsAnsweringIsDownAtTheEndOfItsFirstSilentWindow) {
  poller.Due(t0);
  poller.OnReply(SwitchAnswer("m", "n"), kA, t0 + milliseconds(1), 1.0);
  poller.Due(t0 + seconds(15));  // round 2: kA goes silent
  poller.Due(t0 + seconds(16));
  poller.Due(t0 + seconds(17));
  EXPECT_EQ(Get(kA).state, SwitchState::Up);
  poller.TakeChanges();  // kB's first state: down
  poller.Due(t0 + seconds(18));
  EXPECT_EQ(Get(kA).state, SwitchState::Down);
  EXPECT_EQ(Get(kA).stateChanges, 1u);
  auto changes = poller.TakeChanges();
  ASSERT_EQ(changes.size(), 1u);  // kB stayed down: no change of its
  EXPECT_EQ(std::make_tuple(changes[0].ip, changes[0].name, changes[0].state),
            std::make_tuple(kA, std::string("n"), SwitchState::Down));
  // Its answer to the next round's resend brings it back at once, with that round trip.
  poller.Due(t0 + seconds(30));
  poller.Due(t0 + seconds(31));
  poller.OnReply(SwitchAnswer("m", "n"), kA, t0 + milliseconds(31020), 2.0);
  EXPECT_EQ(Get(kA).state, SwitchState::Up);
  EXPECT_EQ(Get(kA).stateChanges, 2u);
  changes = poller.TakeChanges();
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].state, SwitchState::Up);
  EXPECT_NEAR(*Get(kA).roundTripSeconds, 0.020, 1e-9);
  EXPECT_EQ(*Get(kA).lastAnswerUnixSeconds, 2.0);
}

TEST_F(PollerTest, TheRoundTripCountsFromWhenThePollLeft) {
  poller.Due(t0);
  poller.NoteSent(kA, t0 + milliseconds(120));  // it waited behind other polls
  poller.OnReply(SwitchAnswer("m", "n"), kA, t0 + milliseconds(123), 1.0);
  EXPECT_NEAR(*Get(kA).roundTripSeconds, 0.003, 1e-9);
}

TEST(Poller, AWindowLongerThanThePeriodEndsWithTheRound) {
  const PollClock::time_point t{};
  Poller p(seconds(2), seconds(3));
  p.SetListed({{kA, "", ""}});
  p.Due(t);
  EXPECT_EQ(p.NextDue(), t + milliseconds(666));
  EXPECT_EQ(p.Due(t + milliseconds(666)), (std::vector<uint32_t>{kA}));
  EXPECT_EQ(p.Due(t + milliseconds(1333)), (std::vector<uint32_t>{kA}));
  EXPECT_EQ(p.NextDue(), t + seconds(2));
  EXPECT_EQ(p.Snapshot().switches[0].state, SwitchState::Unknown);
  EXPECT_EQ(p.Due(t + seconds(2)), (std::vector<uint32_t>{kA}));  // judged, and the next round
  EXPECT_EQ(p.Snapshot().switches[0].state, SwitchState::Down);
}

TEST_F(PollerTest, ARoundMoreThanAPeriodLateStartsFromNowAndThePauseJudgesNoOne) {
  poller.Due(t0);
  // Stopped within the first window for a minute: the answers wait unread, so the
  // round it cut short is not judged; one round now, the next a period after it.
  EXPECT_EQ(poller.Due(t0 + seconds(75)).size(), 2u);
  EXPECT_EQ(Get(kA).state, SwitchState::Unknown);
  EXPECT_EQ(Get(kB).state, SwitchState::Unknown);
  EXPECT_EQ(poller.Snapshot().rounds, 0u);
  EXPECT_EQ(poller.NextDue(), t0 + seconds(76));
  poller.OnReply(SwitchAnswer("m", "n"), kA, t0 + seconds(75), 1.0);
  poller.Due(t0 + seconds(77));
  poller.Due(t0 + seconds(78));
  EXPECT_EQ(Get(kA).state, SwitchState::Up);
  EXPECT_EQ(Get(kB).state, SwitchState::Down);
  EXPECT_TRUE(poller.Due(t0 + seconds(89)).empty());
  EXPECT_EQ(poller.Due(t0 + seconds(90)).size(), 2u);
  EXPECT_EQ(poller.Snapshot().rounds, 1u);
}

TEST_F(PollerTest, RangeHostsBecomeSwitchesOnlyWhenTheyAnswer) {
  poller.SetListed({});
  poller.SetRanges({*ParseAddressRange("10.77.2.0/30")});
  EXPECT_EQ(poller.Due(t0), (std::vector<uint32_t>{0x0A4D0201, 0x0A4D0202}));
  poller.OnReply(SwitchAnswer("m2", "r"), 0x0A4D0202, t0 + milliseconds(2), 1.0);
  poller.OnReply(SwitchAnswer("m9", "stray"), 0x0A4D0909, t0 + milliseconds(2), 1.0);  // not ours
  EXPECT_TRUE(poller.Due(t0 + seconds(1)).empty());  // silent hosts get no resend
  PollerSnapshot s = poller.Snapshot();
  ASSERT_EQ(s.switches.size(), 1u);
  EXPECT_EQ(s.switches[0].ip, 0x0A4D0202u);
  EXPECT_NEAR(*s.switches[0].roundTripSeconds, 0.002, 1e-9);
  // A range on the PC's own network is found by the round's discovery: no polls.
  AddressRange onLink = *ParseAddressRange("10.77.3.0/24");
  onLink.byUnicast = false;
  poller.SetRanges({*ParseAddressRange("10.77.2.0/30"), onLink});
  EXPECT_EQ(poller.Due(t0 + seconds(15)), (std::vector<uint32_t>{0x0A4D0202, 0x0A4D0201}));
  EXPECT_EQ(poller.RoundsStarted(), 2u);
  // Its hosts count only while this face's discovery is out, and are candidates
  // until they answer the next one too: one reply may be anyone's.
  EXPECT_FALSE(poller.OnReply(SwitchAnswer("m6", "early"), 0x0A4D0306, t0 + seconds(15), 2.0));
  poller.NoteDiscoverySent(t0 + seconds(15));
  EXPECT_FALSE(poller.OnReply(SwitchAnswer("m7", "on-link"), 0x0A4D0307, t0 + seconds(16), 2.0));
  EXPECT_FALSE(poller.OnReply(SwitchAnswer("m9", "stray"), 0x0A4D0909, t0 + seconds(16), 1.0));
  poller.AcceptFound(true);  // as with --discover-every
  EXPECT_FALSE(poller.OnReply(SwitchAnswer("m9", "found"), 0x0A4D0909, t0 + seconds(16), 1.0));
  EXPECT_FALSE(poller.OnReply(SwitchAnswer("m8", "late"), 0x0A4D0908, t0 + seconds(19), 1.0));
  EXPECT_EQ(poller.Snapshot().switches.size(), 1u);
  EXPECT_EQ(poller.Snapshot().candidates, 2u);
  poller.NoteDiscoverySent(t0 + seconds(20));
  EXPECT_TRUE(poller.OnReply(SwitchAnswer("m7", "on-link"), 0x0A4D0307, t0 + seconds(20), 3.0));
  EXPECT_TRUE(poller.OnReply(SwitchAnswer("m9", "found"), 0x0A4D0909, t0 + seconds(20), 3.0));
  EXPECT_EQ(poller.Snapshot().switches.size(), 3u);
  EXPECT_EQ(poller.Snapshot().candidates, 0u);
}

TEST_F(PollerTest, AChangedListKeepsTheStatesOfTheSwitchesThatStay) {
  poller.Due(t0);
  poller.OnReply(SwitchAnswer("02510a4d0101", "core"), kA, t0, 1.0);
  poller.SetListed({{kA, "02510a4d0101", "file-a"}, {0x0A4D0103, "", "new"}});
  PollerSnapshot s = poller.Snapshot();
  ASSERT_EQ(s.switches.size(), 2u);
  EXPECT_EQ(s.switches[0].state, SwitchState::Up);
  EXPECT_EQ(s.switches[0].name, "core");  // what the switch said, not the file
  EXPECT_EQ(s.switches[1].name, "new");
}

TEST(AddressRanges, AddressesAndRanges) {
  struct Case {
    const char* text;
    bool ok;
    uint32_t first, last;
  } cases[] = {
      {"10.77.1.7", true, 0x0A4D0107, 0x0A4D0107},
      {"10.77.1.7/24", true, 0x0A4D0101, 0x0A4D01FE},
      {"10.77.0.0/16", true, 0x0A4D0001, 0x0A4DFFFE},
      {"10.77.1.6/31", true, 0x0A4D0106, 0x0A4D0107},
      {"10.77.1.6/32", true, 0x0A4D0106, 0x0A4D0106},
      {"10.0.0.0/15", false, 0, 0},
      {"10.77.1.1/33", false, 0, 0},
      {"10.77.1.1/", false, 0, 0},
      {"10.77.1.1/2x", false, 0, 0},
      {"10.77.1", false, 0, 0},
  };
  for (const Case& c : cases) {
    auto r = ParseAddressRange(c.text);
    ASSERT_EQ(r.has_value(), c.ok) << c.text;
    if (r) {
      EXPECT_EQ(std::make_pair(r->first, r->last), std::make_pair(c.first, c.last)) << c.text;
    }
  }
}

TEST_F(PollerTest, OnlyAnAnswerFromThePolledAddressCounts) {
  struct Case {
    const char* what;
    ManagementReply reply;
    uint32_t from;
    bool counts;
  } cases[] = {
      {"a poll answered with 6", SwitchAnswer("m", "n", 6), kA, true},
      {"a poll answered with 2", SwitchAnswer("m", "n", kReplyDiscovery), kA, true},
      {"code 9 changes nothing", SwitchAnswer("m", "n", kReplyNoTableChange), kA, false},
      {"a forged MAC from elsewhere", SwitchAnswer("02510a4d0101", "n", 6), 0x0A4D0909, false},
  };
  ManagementReply refused = SwitchAnswer("m", "n", 6);
  refused.result = 2;
  ManagementReply stale = SwitchAnswer("m", "n", kReplySetFromDiscovery);
  stale.sequence = 5;
  for (const Case& c : cases) {
    Poller p(seconds(15), seconds(3));
    p.SetListed({{kA, "02510a4d0101", "a"}});
    p.Due(t0);
    EXPECT_EQ(p.OnReply(c.reply, c.from, t0 + milliseconds(3), 1.0), c.counts) << c.what;
    p.Due(t0 + seconds(3));
    EXPECT_EQ(p.Snapshot().switches.size(), 1u) << c.what;
    EXPECT_EQ(p.Snapshot().switches[0].state, c.counts ? SwitchState::Up : SwitchState::Down)
        << c.what;
  }
  poller.Due(t0);
  EXPECT_FALSE(poller.OnReply(refused, kA, t0, 1.0));
  EXPECT_FALSE(poller.OnReply(stale, kA, t0, 1.0));
  EXPECT_FALSE(poller.AllAnswered());
}

TEST_F(PollerTest, AnAddressThatCannotBeSentToIsDownAtOnceSaidOnceAndHoldsBackNoOne) {
  EXPECT_EQ(poller.Due(t0), (std::vector<uint32_t>{kA, kB}));
  EXPECT_TRUE(poller.NoteUnsendable(kB));
  EXPECT_EQ(Get(kB).state, SwitchState::Down);
  EXPECT_EQ(poller.Due(t0 + seconds(1)), (std::vector<uint32_t>{kA}));  // no resend to kB
  poller.OnReply(SwitchAnswer("m", "n", 6), kA, t0 + seconds(1), 1.0);
  EXPECT_TRUE(poller.AllAnswered());  // nobody left who could answer
  auto changes = poller.TakeChanges();
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(std::make_tuple(changes[0].ip, changes[0].state),
            std::make_tuple(kB, SwitchState::Down));
  EXPECT_EQ(std::make_tuple(changes[1].ip, changes[1].from, changes[1].state),
            std::make_tuple(kA, SwitchState::Unknown, SwitchState::Up));
  // Its answer to a discovery does not bring it up: no poll of ours reached it.
  EXPECT_FALSE(poller.OnReply(SwitchAnswer("m", "n"), kB, t0 + seconds(2), 1.0));
  EXPECT_EQ(Get(kB).state, SwitchState::Down);
  // Every round tries it again; it is said once until a poll leaves.
  poller.Due(t0 + seconds(15));
  EXPECT_FALSE(poller.NoteUnsendable(kB));
  EXPECT_TRUE(poller.TakeChanges().empty());
  poller.Due(t0 + seconds(30));
  poller.NoteSent(kB, t0 + seconds(30));
  EXPECT_FALSE(Get(kB).unsendable);
  EXPECT_TRUE(poller.NoteUnsendable(kB));
}

TEST(Poller, ANoughtWaitStillEndsItsRound) {
  const PollClock::time_point t{};
  Poller p(milliseconds(0), milliseconds(0));
  p.SetListed({{kA, "", ""}});
  EXPECT_EQ(p.Due(t), (std::vector<uint32_t>{kA}));
  p.Due(t + milliseconds(1));
  EXPECT_EQ(p.RoundsJudged(), 1u);
  EXPECT_EQ(p.Snapshot().switches[0].state, SwitchState::Down);
}

// A found switch as a scraper sees it: one reply (anyone's) makes a candidate,
// neither polled nor shown; an answer to the next discovery makes a switch.
TEST(PollerFound, AReplyMakesACandidateAndOnlyASecondDiscoveryMakesASwitch) {
  constexpr uint32_t kF = 0x0A4D0909;
  struct Case {
    const char* what;
    bool answersDiscoveries, answersPolls, unroutable;
    const char* after;  // its state after its first round, or "gone"
  } cases[] = {
      {"a switch", true, true, false, "up"},
      {"one forged reply", false, false, false, "gone"},
      {"a switch no poll can reach", true, false, true, "down"},
      {"a switch that answers discoveries only", true, false, false, "down"},
  };
  const auto t0 = PollClock::time_point(seconds(1000));
  auto at = [&](int ms) { return t0 + milliseconds(ms); };
  for (const Case& c : cases) {
    Poller p(seconds(15), seconds(3));
    p.AcceptFound(true);
    p.Due(at(0));
    p.NoteDiscoverySent(at(1000));
    EXPECT_FALSE(p.OnReply(SwitchAnswer("02aa00000009", "f"), kF, at(1010), 1.0)) << c.what;
    EXPECT_TRUE(p.Snapshot().switches.empty()) << c.what;
    EXPECT_EQ(p.Snapshot().candidates, 1u) << c.what;
    EXPECT_TRUE(p.Due(at(2000)).empty()) << c.what << ": a candidate gets no poll";
    p.NoteDiscoverySent(at(5000));
    if (c.answersDiscoveries) {
      EXPECT_TRUE(p.OnReply(SwitchAnswer("02aa00000009", "f"), kF, at(5010), 2.0)) << c.what;
    }
    p.Due(at(8001));  // the discovery's window is over
    const std::vector<uint32_t> round2 = p.Due(at(15000));
    EXPECT_EQ(round2.size(), c.answersDiscoveries ? 1u : 0u) << c.what;
    if (c.unroutable) {
      EXPECT_TRUE(p.NoteUnsendable(kF)) << c.what;
    }
    if (c.answersPolls) p.OnReply(SwitchAnswer("02aa00000009", "f", 6), kF, at(15004), 3.0);
    p.Due(at(18000));
    const PollerSnapshot snap = p.Snapshot();
    EXPECT_EQ(snap.candidates, 0u) << c.what;
    EXPECT_EQ(snap.switches.empty() ? "gone" : StateName(snap.switches[0].state),
              std::string(c.after))
        << c.what;
    const auto forgotten = p.TakeForgotten();
    EXPECT_EQ(forgotten.size(), c.answersDiscoveries ? 0u : 1u) << c.what;
    if (!forgotten.empty()) {
      EXPECT_EQ(std::make_tuple(forgotten[0].ip, forgotten[0].candidate),
                std::make_tuple(kF, true));
    }
    EXPECT_EQ(p.TakeChanges().empty(), !c.answersDiscoveries)
        << c.what << ": a candidate has no state to change";
  }
}

TEST(PollerFound, AFoundSwitchDownAndUnheardForTenMinutesIsForgottenAListedOneNever) {
  constexpr uint32_t kGone = 0x0A4D0901, kFar = 0x0A4D0902;
  const auto t0 = PollClock::time_point(seconds(1000));
  Poller p(seconds(15), seconds(3));
  p.AcceptFound(true);
  p.SetListed({{kA, "02510a4d0101", "listed"}});
  // Both found and made switches by two discoveries; kFar then has no route.
  for (int d = 0; d < 2; ++d) {
    p.NoteDiscoverySent(t0 + seconds(d));
    for (uint32_t ip : {kGone, kFar})
      p.OnReply(SwitchAnswer("m" + std::to_string(ip), "f"), ip, t0 + seconds(d), 1.0);
  }
  std::vector<std::pair<int, size_t>> counts;  // (seconds, switches watched)
  for (int sec = 2; sec <= 11 * 60; ++sec) {
    const auto now = t0 + seconds(sec);
    // A discovery a minute, which only kFar answers.
    if (sec % 60 == 0) {
      p.NoteDiscoverySent(now);
      p.OnReply(SwitchAnswer("m" + std::to_string(kFar), "f"), kFar, now, 2.0);
    }
    for (uint32_t ip : p.Due(now))
      if (ip == kFar) p.NoteUnsendable(ip);
    if (sec == 60 || sec == 9 * 60 + 59 || sec == 11 * 60) counts.push_back({sec, p.Count()});
  }
  EXPECT_EQ(counts, (std::vector<std::pair<int, size_t>>{{60, 3}, {599, 3}, {660, 2}}));
  const auto forgotten = p.TakeForgotten();
  ASSERT_EQ(forgotten.size(), 1u);
  EXPECT_EQ(std::make_tuple(forgotten[0].ip, forgotten[0].candidate),
            std::make_tuple(kGone, false));
  EXPECT_EQ(p.Snapshot().forgotten, 1u);
  EXPECT_TRUE(p.Switches().contains(kA));
  EXPECT_EQ(p.Switches().at(kFar).state, SwitchState::Down);
}

TEST(PollerFound, FoundSwitchesAreBoundedAndABurstOfForgedRepliesLeavesNothing) {
  const auto t0 = PollClock::time_point(seconds(1000));
  Poller p(seconds(15), seconds(3));
  p.AcceptFound(true);
  p.SetListed({{kA, "", ""}});
  p.Due(t0);
  p.NoteDiscoverySent(t0);
  const size_t burst = Poller::kMaxFound + 5;
  for (uint32_t n = 0; n < burst; ++n)
    p.OnReply(SwitchAnswer("02660077" + std::to_string(1000 + n), "forged"), 0x0AC80000 + n,
              t0 + milliseconds(1), 1.0);
  // Outside a discovery's window nothing is taken, not even counted.
  for (uint32_t n = 0; n < 100; ++n)
    p.OnReply(SwitchAnswer("m", "late"), 0x0AC90000 + n, t0 + seconds(4), 1.0);
  EXPECT_EQ(p.Snapshot().candidates, Poller::kMaxFound);
  EXPECT_EQ(p.FoundRefused(), 5u);
  EXPECT_EQ(p.Due(t0 + seconds(15)), (std::vector<uint32_t>{kA}));
  p.NoteDiscoverySent(t0 + seconds(20));
  p.Due(t0 + seconds(24));
  const PollerSnapshot snap = p.Snapshot();
  EXPECT_EQ(snap.switches.size(), 1u);
  EXPECT_EQ(snap.candidates, 0u);
  EXPECT_EQ(snap.forgotten, Poller::kMaxFound);
  EXPECT_EQ(p.TakeForgotten().size(), Poller::kMaxChanges);
  EXPECT_TRUE(p.TakeChanges().size() <= 1u) << "only kA's state";
  // Room again for a switch found next.
  p.NoteDiscoverySent(t0 + seconds(30));
  p.OnReply(SwitchAnswer("m1", "real"), 0x0A4D0909, t0 + seconds(30), 2.0);
  EXPECT_EQ(p.Snapshot().candidates, 1u);
}

TEST(PollerFound, TwoSwitchesGivingOneMacAreFlaggedAndKeptApart) {
  constexpr uint32_t kForger = 0x0A4D6301, kOther = 0x0A4D0909;
  const auto t0 = PollClock::time_point(seconds(1000));
  Poller p(seconds(15), seconds(3));
  p.AcceptFound(true);
  p.SetListed({{kA, "02510a4d0101", "core"}});
  p.Due(t0);
  p.NoteDiscoverySent(t0);
  // A forger naming kA's MAC from another address, in another case.
  p.OnReply(SwitchAnswer("02510A4D0101", "core"), kForger, t0 + milliseconds(2), 1.0);
  const auto conflicts = p.TakeMacConflicts();
  ASSERT_EQ(conflicts.size(), 1u);
  EXPECT_EQ(std::make_tuple(conflicts[0].ip, conflicts[0].other, conflicts[0].candidate),
            std::make_tuple(kForger, kA, true));
  PollerSnapshot snap = p.Snapshot();
  ASSERT_EQ(snap.switches.size(), 1u);
  EXPECT_TRUE(snap.switches[0].macConflict);
  EXPECT_EQ(snap.switches[0].state, SwitchState::Unknown) << "the forger's reply is not kA's";
  p.Due(t0 + seconds(3));
  EXPECT_EQ(p.Snapshot().switches[0].state, SwitchState::Down);
  // The forger gone, kA's flag goes with it.
  p.NoteDiscoverySent(t0 + seconds(5));
  p.Due(t0 + seconds(9));
  EXPECT_FALSE(p.Snapshot().switches[0].macConflict);
  // Two switches made so, both flagged; one that gives another MAC is no longer.
  for (int d = 0; d < 2; ++d) {
    p.NoteDiscoverySent(t0 + seconds(10 + d));
    p.OnReply(SwitchAnswer("02510a4d0101", "twin"), kOther, t0 + seconds(10 + d), 2.0);
  }
  p.OnReply(SwitchAnswer("02510a4d0101", "core", 6), kA, t0 + seconds(11), 2.0);
  snap = p.Snapshot();
  ASSERT_EQ(snap.switches.size(), 2u);
  EXPECT_TRUE(snap.switches[0].macConflict && snap.switches[1].macConflict);
  EXPECT_EQ(snap.switches[0].state, SwitchState::Up);
  EXPECT_EQ(p.TakeMacConflicts().size(), 1u);
  p.OnReply(SwitchAnswer("02510a4d0999", "twin"), kOther, t0 + seconds(12), 2.0);
  snap = p.Snapshot();
  EXPECT_FALSE(snap.switches[0].macConflict || snap.switches[1].macConflict);
}

TEST_F(PollerTest, EachJudgedRoundGoesIntoTheSwitchsHistoryAndAnUnjudgedOneDoesNot) {
  bool judge = true;
  poller.mayJudge = [&](PollClock::time_point) { return judge; };
  // Rounds every 15 s from t0 (1000 s) for 30 min, judged 3 s after their start:
  // kA misses rounds 60 to 79, kB all of them; rounds from 100 may not be judged.
  // The buckets: [900 s, 1800 s) rounds 0-53, [1800 s, 2700 s) 54-113.
  for (int round = 0; round < 120; ++round) {
    const auto start = t0 + seconds(15) * round;
    judge = round < 100;
    poller.Due(start);
    if (round < 60 || round >= 80)
      poller.OnReply(SwitchAnswer("02510a4d0101", "core"), kA, start + milliseconds(5), 1.0);
    poller.Due(start + seconds(1));
    poller.Due(start + seconds(2));
    poller.Due(start + seconds(3));
  }
  const auto now = t0 + minutes(30);  // the third quarter hour: nothing judged yet
  const SwitchHistory& a = Get(kA).history;
  EXPECT_EQ(a.Bucket(now, 0), BucketState::Unknown);
  EXPECT_EQ(a.Bucket(now, 1), BucketState::Mixed);
  EXPECT_EQ(a.Bucket(now, 2), BucketState::Up);
  EXPECT_EQ(a.Bucket(now, 3), BucketState::Unknown);  // before the first round
  EXPECT_DOUBLE_EQ(*a.Availability(now), 80.0 / 100.0);
  EXPECT_EQ(a.LastChange(), t0 + seconds(15) * 80 + seconds(3));  // judged at its window's end
  const SwitchHistory& b = Get(kB).history;
  EXPECT_EQ(b.Bucket(now, 1), BucketState::Down);
  EXPECT_DOUBLE_EQ(*b.Availability(now), 0.0);
}

}  // namespace
}  // namespace quorix
