/*
 * Tests the table that decides who gets a switch's answer when clients send through one owner.
 * Requests are noted with NoteRequest, NoteOwnerRequest or NoteTftp, and Claim or ClaimTftp later
 * finds the recipients of what a switch sends back. Discovery and poll answers go unchanged to
 * everyone who asked, while a client's change request gets a number of the relay's own, which
 * leads the answer back to that client alone. What no route claims is the owner's. Times are plain
 * arguments, so lifetimes are checked at their exact edge without waiting.
 */
#include "net/relay_routes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "protocol/header.h"

namespace quorix {
namespace {

using std::chrono::milliseconds;

constexpr uint32_t kSwitchA = 0x0A4D0101;
constexpr uint32_t kSwitchB = 0x0A4D0102;
constexpr std::array<uint8_t, 6> kMacA = {2, 0x51, 10, 77, 1, 1};
constexpr std::array<uint8_t, 6> kMacB = {2, 0x51, 10, 77, 1, 2};
constexpr uint16_t kReplyPollAlive = 6;  // a poll's answer, beside 2
constexpr RelayClientId kOwner = 0;      // in the tables: the owner's own request

// A request header: command, sequence and target MAC as given.
std::vector<uint8_t> Request(uint16_t command, uint16_t sequence,
                             std::array<uint8_t, 6> target = {}) {
  MgmtHeader h;
  h.versionMajor = 2;
  h.command = command;
  h.sequence = sequence;
  std::copy(target.begin(), target.end(), h.targetMac);
  std::vector<uint8_t> out(kHeaderSize + 8, 0x5A);
  EncodeHeader(h, out);
  return out;
}

// A switch's answer carrying sequence, from the switch with mac.
std::vector<uint8_t> Answer(uint16_t code, uint16_t sequence, std::array<uint8_t, 6> mac) {
  MgmtHeader h;
  h.versionMajor = 2;
  h.command = code;
  h.sequence = sequence;
  std::copy(mac.begin(), mac.end(), h.targetMac);
  std::copy(mac.begin(), mac.end(), h.senderMac);
  std::vector<uint8_t> out(kHeaderSize + 20, 0x33);
  EncodeHeader(h, out);
  return out;
}

uint16_t SequenceOf(const std::vector<uint8_t>& d) {
  return DecodeHeader(d).sequence;
}

struct Sent {
  RelayClientId from;  // kOwner: the owner's own
  uint16_t command;
  uint32_t destination;  // 0: broadcast or multicast
  milliseconds at{1000};
  uint16_t sequence = 0;
  std::array<uint8_t, 6> target{};
};

// The bytes noted here are dropped, so a number the relay writes into them is lost; a test that
// needs it calls NoteRequest itself.
void Send(RelayRoutes& routes, const Sent& s) {
  std::vector<uint8_t> d = Request(s.command, s.sequence, s.target);
  if (s.from == kOwner) {
    routes.NoteOwnerRequest(d, s.destination, s.at);
  } else {
    routes.NoteRequest(s.from, d, s.destination, 0, s.at);
  }
}

TEST(RelayRoutes, AClientsDiscoveryAndPollLeaveAsTheyAre) {
  struct Case {
    uint16_t command;
    uint16_t sequence;
    uint32_t destination;
  };
  for (const Case& c : {Case{kCmdPoll, 0, kSwitchA}, Case{kCmdPoll, 0x1234, kSwitchA},
                        Case{kCmdDiscovery, 0, 0}, Case{kCmdDiscovery, 0, kSwitchB}}) {
    RelayRoutes routes;
    std::vector<uint8_t> request = Request(c.command, c.sequence, kMacA);
    const std::vector<uint8_t> before = request;
    // Poll and discovery answers are matched without their number, so these requests need no
    // number of the relay's.
    routes.NoteRequest(7, request, c.destination, 0x20, milliseconds(0));
    EXPECT_EQ(request, before) << c.command << " to " << c.destination;
  }
}

// What a switch sent, and when it arrived.
struct Heard {
  uint16_t code;
  uint16_t sequence;
  uint32_t source;
  milliseconds at{1010};
};

TEST(RelayRoutes, ADiscoveryOrPollAnswerGoesToEveryoneWhoAskedForIt) {
  // A route is good up to but not including its end: an answer at lifeEnd - 1 ms is still routed,
  // one at lifeEnd is not. The owner's polls and discoveries expire sooner than the clients', as
  // the rows around ownerEnd show.
  const milliseconds lifeEnd = milliseconds(1000) + kRouteLifetime;
  const milliseconds ownerEnd = milliseconds(1000) + kOwnerRouteLifetime;
  // An answer to the owner's change request must carry that request's number and either come from
  // the address asked or name the target MAC. Sent to kSwitchB for kMacA with number 41, the
  // request is answered from kSwitchA with kMacA: the MAC ties the two, and the owner gets a copy.
  // With kMacB as the target neither agrees, so only the discovering client does.
  const uint16_t set = kCmdSetFromMonitor;
  const uint16_t setReply = kReplySetFromMonitor;
  struct Case {
    const char* name;
    std::vector<Sent> sent;
    Heard heard;
    std::vector<RelayClientId> clients;  // sorted, each once
    bool owner = false;
  };
  // Each row gives the requests in order, the answer heard, and who must get it. In the renewed
  // poll the first request, at 1000, has run out by lifeEnd, and the answer reaches client 7 on
  // the strength of the one at 5000. The owner's change request outlives its polls: in the late
  // row the answer comes 10 ms past ownerEnd and still reaches the owner.
  const Case cases[] = {
      {"nothing asked: the owner's", {}, {kReplyDiscovery, 0, kSwitchA}, {}, true},
      {"poll answered with 0", {{7, kCmdPoll, kSwitchA}}, {kReplyDiscovery, 0, kSwitchA}, {7}},
      {"poll answered with the switch's own number and code 6",
       {{7, kCmdPoll, kSwitchA}},
       {kReplyPollAlive, 0xBEEF, kSwitchA},
       {7}},
      {"an answer from another address than the polled",
       {{7, kCmdPoll, kSwitchA}},
       {kReplyPollAlive, 0, kSwitchB},
       {},
       true},
      {"discovery answered by any switch with any number",
       {{7, kCmdDiscovery, 0}},
       {kReplyDiscovery, 0x8123, kSwitchB, lifeEnd - milliseconds(1)},
       {7}},
      {"discovery answered after the lifetime",
       {{7, kCmdDiscovery, 0}},
       {kReplyDiscovery, 0, kSwitchB, lifeEnd},
       {},
       true},
      {"a poll renewed keeps its route",
       {{7, kCmdPoll, kSwitchA}, {7, kCmdPoll, kSwitchA, milliseconds(5000)}},
       {kReplyDiscovery, 0, kSwitchA, lifeEnd},
       {7}},
      {"two clients polling the same address",
       {{7, kCmdPoll, kSwitchA}, {8, kCmdPoll, kSwitchA}, {9, kCmdPoll, kSwitchB}},
       {kReplyDiscovery, 0, kSwitchA},
       {7, 8}},
      {"a client's poll and discovery: one copy",
       {{7, kCmdPoll, kSwitchA}, {7, kCmdDiscovery, 0}, {8, kCmdDiscovery, 0}},
       {kReplyDiscovery, 0, kSwitchA},
       {7, 8}},
      {"the owner polled it too",
       {{7, kCmdPoll, kSwitchA}, {kOwner, kCmdPoll, kSwitchA}},
       {kReplyPollAlive, 0, kSwitchA},
       {7},
       true},
      {"the owner polled another switch",
       {{7, kCmdPoll, kSwitchA}, {kOwner, kCmdPoll, kSwitchB}},
       {kReplyPollAlive, 0, kSwitchA},
       {7}},
      {"the owner discovers too",
       {{7, kCmdDiscovery, 0}, {kOwner, kCmdDiscovery, 0}},
       {kReplyDiscovery, 0x0101, kSwitchB},
       {7},
       true},
      {"the owner's poll answered within its lifetime",
       {{kOwner, kCmdPoll, kSwitchA}, {7, kCmdPoll, kSwitchA}},
       {kReplyPollAlive, 0, kSwitchA, ownerEnd - milliseconds(1)},
       {7},
       true},
      {"the owner's poll older than its lifetime",
       {{kOwner, kCmdPoll, kSwitchA}, {7, kCmdPoll, kSwitchA}},
       {kReplyPollAlive, 0, kSwitchA, ownerEnd},
       {7}},
      {"the owner discovered before a client did",
       {{kOwner, kCmdDiscovery, 0}, {7, kCmdDiscovery, 0, ownerEnd}},
       {kReplyDiscovery, 0, kSwitchA, ownerEnd + milliseconds(10)},
       {7}},
      {"the owner's change request answered by its switch",
       {{7, kCmdDiscovery, 0}, {kOwner, set, kSwitchA, milliseconds(1000), 41}},
       {setReply, 41, kSwitchA},
       {7},
       true},
      {"the owner's change request answered late",
       {{kOwner, set, kSwitchA, milliseconds(1000), 41}, {7, kCmdPoll, kSwitchA, ownerEnd}},
       {setReply, 41, kSwitchA, ownerEnd + milliseconds(10)},
       {7},
       true},
      {"the owner's change request answered from the address it gave",
       {{7, kCmdDiscovery, 0}, {kOwner, set, kSwitchB, milliseconds(1000), 41, kMacA}},
       {setReply, 41, kSwitchA},
       {7},
       true},
      {"another switch with the number of the owner's change request",
       {{7, kCmdDiscovery, 0}, {kOwner, set, kSwitchB, milliseconds(1000), 41, kMacB}},
       {setReply, 41, kSwitchA},
       {7}},
      {"another number than the owner's change request",
       {{7, kCmdDiscovery, 0}, {kOwner, set, kSwitchA, milliseconds(1000), 41}},
       {setReply, 42, kSwitchA},
       {7}},
  };
  for (const Case& c : cases) {
    RelayRoutes routes;
    for (const Sent& s : c.sent) Send(routes, s);
    std::vector<uint8_t> answer = Answer(c.heard.code, c.heard.sequence, kMacA);
    const std::vector<uint8_t> before = answer;
    RelayRecipients to = routes.Claim(answer, c.heard.source, c.heard.at);
    std::sort(to.clients.begin(), to.clients.end());
    EXPECT_EQ(to.clients, c.clients) << c.name;
    EXPECT_EQ(to.owner, c.owner) << c.name;
    EXPECT_EQ(answer, before) << c.name;  // every copy is the switch's bytes
  }
}

TEST(RelayRoutes, AChangeAnswerIsItsClientsAloneWithTheClientsNumberBack) {
  RelayRoutes routes;
  // Another client and the owner discover meanwhile: neither sees it.
  Send(routes, {4, kCmdDiscovery, 0});
  Send(routes, {kOwner, kCmdDiscovery, 0});
  std::vector<uint8_t> set = Request(kCmdSetFromMonitor, 5, kMacA);
  const std::vector<uint8_t> sent = set;
  routes.NoteRequest(3, set, kSwitchA, 5, milliseconds(1000));
  const uint16_t relayed = SequenceOf(set);
  EXPECT_NE(relayed, 5);
  for (size_t i = 0; i < set.size(); ++i) {
    // Bytes 26 and 27 hold the sequence number, the one thing the relay rewrites.
    if (i == 26 || i == 27) continue;
    EXPECT_EQ(set[i], sent[i]) << i;
  }
  struct Case {
    const char* name;
    uint32_t source;
    std::array<uint8_t, 6> mac;
    milliseconds at;
    std::vector<RelayClientId> clients;
    bool owner;
    // 5 when the route claims the answer and puts the client's number back, the relay's number
    // when it does not.
    uint16_t sequenceSeen;
  };
  // By then the two discoveries, also sent at 1000, have run out too, so client 4 gets nothing and
  // the owner takes the answer as unclaimed.
  const milliseconds stale = milliseconds(1000) + kRouteLifetime;
  // All cases claim from the same table: the first match does not use up the route, so a second
  // answer still finds it. The third case matches neither address nor MAC and is shared out like
  // any answer heard during a discovery.
  for (const Case& c : {
           Case{"from the switch asked", kSwitchA, kMacA, milliseconds(1010), {3}, false, 5},
           // The switch answers from the address it was just given.
           Case{"naming the MAC asked for", kSwitchB, kMacA, milliseconds(1010), {3}, false, 5},
           Case{"another switch with the number",
                kSwitchB,
                kMacB,
                milliseconds(1010),
                {4},
                true,
                relayed},
           Case{"after the lifetime", kSwitchA, kMacA, stale, {}, true, relayed},
       }) {
    std::vector<uint8_t> answer = Answer(kReplySetFromMonitor, relayed, c.mac);
    std::vector<uint8_t> expected = Answer(kReplySetFromMonitor, c.sequenceSeen, c.mac);
    const RelayRecipients to = routes.Claim(answer, c.source, c.at);
    EXPECT_EQ(to.clients, c.clients) << c.name;
    EXPECT_EQ(to.owner, c.owner) << c.name;
    EXPECT_EQ(answer, expected) << c.name;
  }
}

TEST(RelayRoutes, ARepeatedChangeRequestKeepsItsNumberAndAnotherClientsGetsAnother) {
  RelayRoutes routes;
  std::vector<uint8_t> first = Request(kCmdSetFromDiscovery, 0, kMacA);
  // Copied before first is rewritten; otherwise the repeat would carry the relay's number instead
  // of the client's 0.
  std::vector<uint8_t> again = first;
  std::vector<uint8_t> others = first;
  routes.NoteRequest(1, first, 0, 0, milliseconds(0));
  routes.NoteRequest(1, again, 0, 0, milliseconds(50000));
  routes.NoteRequest(2, others, 0, 0, milliseconds(50000));
  EXPECT_EQ(SequenceOf(first), SequenceOf(again));
  EXPECT_NE(SequenceOf(first), SequenceOf(others));
  // The repeat renewed the route.
  std::vector<uint8_t> a = Answer(kReplySetFromDiscovery, SequenceOf(first), kMacA);
  // Counted from the first request alone, the route would have run out at kRouteLifetime, 49999 ms
  // before this claim.
  const RelayRecipients to =
      routes.Claim(a, kSwitchA, milliseconds(50000) + kRouteLifetime - milliseconds(1));
  EXPECT_EQ(to.clients, std::vector<RelayClientId>{1});
  EXPECT_EQ(SequenceOf(a), 0);
}

TEST(RelayRoutes, TheRelaysNumbersStayClearOfTheOwnersNextOnes) {
  for (uint16_t owner :
       {uint16_t{0}, uint16_t{0x7FFF}, uint16_t{0x8000}, uint16_t{0xFFF0}, uint16_t{0xFFFF}}) {
    RelayRoutes routes;
    for (int i = 0; i < 600; ++i) {
      std::vector<uint8_t> set = Request(kCmdSetFromMonitor, 0, kMacA);
      routes.NoteRequest(1, set, kSwitchA + static_cast<uint32_t>(i), owner, milliseconds(0));
      const uint16_t s = SequenceOf(set);
      ASSERT_NE(s, 0) << owner;
      // The subtraction wraps to give the distance ahead of the owner: with owner 0xFFF0, s =
      // 0x0010 is 0x20 ahead. Without the cast it would be done in int and come out negative.
      ASSERT_GE(static_cast<uint16_t>(s - owner), kOwnerSequenceRoom) << owner << " " << s;
    }
  }
}

TEST(RelayRoutes, RoutesStayBoundedAndTheLeastRecentlyUsedGoFirst) {
  RelayRoutes routes;
  const milliseconds at(1000);
  const uint32_t first = 0x0A000001;
  const uint32_t count = static_cast<uint32_t>(kMaxRoutes) + 10;
  // Every poll has the same time, so the order of use, not the clock, has to decide which route
  // goes first.
  for (uint32_t i = 0; i < count; ++i) {
    // The first poll is asked again later: it is the most recent, not the oldest.
    if (i == 100) Send(routes, {1, kCmdPoll, first, at});
    Send(routes, {1, kCmdPoll, first + i, at});
  }
  EXPECT_LE(routes.ClientRouteCount(), kMaxRoutes);
  auto clientsOf = [&](uint32_t source) {
    std::vector<uint8_t> answer = Answer(kReplyDiscovery, 0, kMacA);
    return routes.Claim(answer, source, at).clients;
  };
  EXPECT_EQ(clientsOf(first), std::vector<RelayClientId>{1});
  EXPECT_EQ(clientsOf(first + 1), std::vector<RelayClientId>{});
  EXPECT_EQ(clientsOf(first + count - 1), std::vector<RelayClientId>{1});
}

// An upload route has no number to match, just the switch's address, so a switch has one client at
// a time.
TEST(RelayRoutes, TftpGoesToTheClientUploadingToThatSwitch) {
  RelayRoutes routes;
  routes.NoteTftp(4, kSwitchA, milliseconds(0));
  EXPECT_EQ(routes.ClaimTftp(kSwitchA, milliseconds(100)), 4u);
  EXPECT_FALSE(routes.ClaimTftp(kSwitchB, milliseconds(100)));
  EXPECT_TRUE(routes.HasTftpRoutes(milliseconds(100)));
  EXPECT_FALSE(routes.ClaimTftp(kSwitchA, kRouteLifetime));
  EXPECT_FALSE(routes.HasTftpRoutes(kRouteLifetime));
  // Another client's later upload to it takes the route; a client that left has none.
  routes.NoteTftp(4, kSwitchA, milliseconds(0));
  routes.NoteTftp(5, kSwitchA, milliseconds(10));
  EXPECT_EQ(routes.ClaimTftp(kSwitchA, milliseconds(20)), 5u);
  routes.Forget(5);
  // Client 4's earlier route was replaced, not set aside, so it does not come back when 5 leaves.
  EXPECT_FALSE(routes.ClaimTftp(kSwitchA, milliseconds(20)));
}

TEST(RelayRoutes, AnswersToAClientThatLeftStillAreNotTheOwners) {
  RelayRoutes routes;
  Send(routes, {9, kCmdDiscovery, 0, milliseconds(0)});
  routes.Forget(9);
  std::vector<uint8_t> late = Answer(kReplyDiscovery, 0, kMacA);
  const RelayRecipients to = routes.Claim(late, kSwitchA, milliseconds(1000));
  // The id of a client that is gone is still returned, so the caller must expect one it no longer
  // knows. If Forget dropped this route as it drops uploads, the answer would look unasked for and
  // go to the owner.
  EXPECT_EQ(to.clients, std::vector<RelayClientId>{9});
  EXPECT_FALSE(to.owner);
}

TEST(RelayRoutes, ADatagramShorterThanAHeaderIsTheOwnersAsItCame) {
  RelayRoutes routes;
  Send(routes, {7, kCmdDiscovery, 0});
  std::vector<uint8_t> shortOne = Answer(kReplyDiscovery, 0, kMacA);
  // One byte short of a header: there is no complete header to match on, so client 7's live
  // discovery does not count.
  shortOne.resize(kHeaderSize - 1);
  const std::vector<uint8_t> before = shortOne;
  const RelayRecipients to = routes.Claim(shortOne, kSwitchA, milliseconds(1010));
  EXPECT_TRUE(to.clients.empty());
  EXPECT_TRUE(to.owner);
  EXPECT_EQ(shortOne, before);
}

}  // namespace
}  // namespace quorix
