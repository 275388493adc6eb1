/*
 * Checks how a relay shares one path to the switches between its owner and several clients.
 * NoteRequest overwrites the sequence number inside an outgoing datagram and remembers the client,
 * and Claim takes an answer, returns that client and writes its original number back. TFTP has its
 * own pair, NoteTftp and ClaimTftp, which goes by switch address alone. Time is passed in by hand
 * as milliseconds, so route lifetimes are tested without sleeping.
 */
#include "net/relay_routes.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "protocol/header.h"

namespace quorix {
namespace {

using std::chrono::milliseconds;

// Addresses are in host order: 0x0A4D0101 is 10.77.1.1. The last four bytes of each MAC below
// repeat the address of its switch, which makes a mismatched pair easy to spot.
constexpr uint32_t kSwitchA = 0x0A4D0101;
constexpr uint32_t kSwitchB = 0x0A4D0102;
constexpr std::array<uint8_t, 6> kMacA = {2, 0x51, 10, 77, 1, 1};
constexpr std::array<uint8_t, 6> kMacB = {2, 0x51, 10, 77, 1, 2};

// A request header: command, sequence and target MAC as given.
std::vector<uint8_t> Request(uint16_t command, uint16_t sequence,
                             std::array<uint8_t, 6> target = {}) {
  MgmtHeader h;
  h.versionMajor = 2;
  h.command = command;
  h.sequence = sequence;
  std::copy(target.begin(), target.end(), h.targetMac);
  // Eight filler bytes follow the header, so a rewrite that strayed past it would show in a
  // byte-by-byte comparison.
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
  // Target and sender both name the answering switch, so the answer can be told apart by MAC as
  // well as by source address.
  std::copy(mac.begin(), mac.end(), h.targetMac);
  std::copy(mac.begin(), mac.end(), h.senderMac);
  std::vector<uint8_t> out(kHeaderSize + 20, 0x33);
  EncodeHeader(h, out);
  return out;
}

uint16_t SequenceOf(const std::vector<uint8_t>& d) {
  return DecodeHeader(d).sequence;
}

TEST(RelayRoutes, AClientsPollLeavesWithItsOwnNumberAndOnlyItsAnswerComesBack) {
  RelayRoutes routes;
  std::vector<uint8_t> poll = Request(kCmdPoll, 0);
  // NoteRequest changes the datagram in place, so the copy has to be taken first.
  const std::vector<uint8_t> before = poll;
  routes.NoteRequest(7, poll, kSwitchA, 0, milliseconds(0));
  const uint16_t relayed = SequenceOf(poll);
  EXPECT_NE(relayed, 0);
  // Only the number changed.
  for (size_t i = 0; i < poll.size(); ++i) {
    // Bytes 26 and 27 hold the sequence number, the one field the relay may alter.
    if (i == 26 || i == 27) continue;
    EXPECT_EQ(poll[i], before[i]) << i;
  }
  // The owner's own poll of the same switch carries 0: its answer stays the owner's.
  std::vector<uint8_t> owners = Answer(kReplyDiscovery, 0, kMacA);
  EXPECT_FALSE(routes.Claim(owners, kSwitchA, milliseconds(10)));
  std::vector<uint8_t> clients = Answer(kReplyDiscovery, relayed, kMacA);
  std::vector<uint8_t> expected = clients;
  // The client sent 0, so its answer must come back with both sequence bytes at 0.
  expected[26] = expected[27] = 0;
  EXPECT_EQ(routes.Claim(clients, kSwitchA, milliseconds(10)), 7u);
  EXPECT_EQ(clients, expected);  // the client's number back in place, nothing else touched
  // The same number from another switch answers no request of the client's.
  std::vector<uint8_t> stranger = Answer(kReplyDiscovery, relayed, kMacB);
  EXPECT_FALSE(routes.Claim(stranger, kSwitchB, milliseconds(10)));
}

TEST(RelayRoutes, AChangeRequestsAnswerIsKnownByTheMacItNamesAndGetsTheClientsNumberBack) {
  RelayRoutes routes;
  std::vector<uint8_t> set = Request(kCmdSetFromMonitor, 5, kMacA);
  // The request goes to kSwitchA but is answered from kSwitchB's address below. For a change
  // request the MAC decides, since the change may move the switch to another address.
  routes.NoteRequest(3, set, kSwitchA, 5, milliseconds(0));
  const uint16_t relayed = SequenceOf(set);
  // The switch answers from the address it was just given.
  std::vector<uint8_t> answer = Answer(kReplySetFromMonitor, relayed, kMacA);
  EXPECT_EQ(routes.Claim(answer, kSwitchB, milliseconds(5)), 3u);
  EXPECT_EQ(SequenceOf(answer), 5);
  // Another switch at the new address with the same number is not it.
  std::vector<uint8_t> other = Answer(kReplySetFromMonitor, relayed, kMacB);
  EXPECT_FALSE(routes.Claim(other, kSwitchB, milliseconds(5)));
}

TEST(RelayRoutes, ABroadcastsAnswersComeFromAnywhereUntilTheRouteExpires) {
  RelayRoutes routes;
  std::vector<uint8_t> discovery = Request(kCmdDiscovery, 0);
  // Destination 0 marks a broadcast, so no source address is tied to the route.
  routes.NoteRequest(1, discovery, 0, 0, milliseconds(1000));
  const uint16_t relayed = SequenceOf(discovery);
  for (uint32_t source : {kSwitchA, kSwitchB, 0xC0A80001u}) {
    std::vector<uint8_t> a = Answer(kReplyDiscovery, relayed, kMacA);
    EXPECT_EQ(routes.Claim(a, source, milliseconds(2000)), 1u) << source;
  }
  std::vector<uint8_t> last = Answer(kReplyDiscovery, relayed, kMacB);
  // The route was noted at 1000, so it holds until 1000 + kRouteLifetime - 1 and is gone at
  // exactly 1000 + kRouteLifetime.
  EXPECT_TRUE(routes.Claim(last, kSwitchB, milliseconds(1000) + kRouteLifetime - milliseconds(1)));
  std::vector<uint8_t> late = Answer(kReplyDiscovery, relayed, kMacB);
  EXPECT_FALSE(routes.Claim(late, kSwitchB, milliseconds(1000) + kRouteLifetime));
  EXPECT_EQ(SequenceOf(late), relayed);  // an unclaimed datagram is left as it came
}

TEST(RelayRoutes, ARepeatedRequestKeepsItsNumberAndAnotherClientsGetsAnother) {
  RelayRoutes routes;
  std::vector<uint8_t> first = Request(kCmdSetFromDiscovery, 0, kMacA);
  // Copied before the first call, because NoteRequest would otherwise have replaced the number
  // already.
  std::vector<uint8_t> again = first;
  std::vector<uint8_t> others = first;
  routes.NoteRequest(1, first, 0, 0, milliseconds(0));
  routes.NoteRequest(1, again, 0, 0, milliseconds(50000));
  routes.NoteRequest(2, others, 0, 0, milliseconds(50000));
  EXPECT_EQ(SequenceOf(first), SequenceOf(again));
  EXPECT_NE(SequenceOf(first), SequenceOf(others));
  // The repeat renewed the route.
  std::vector<uint8_t> a = Answer(kReplySetFromDiscovery, SequenceOf(first), kMacA);
  // The limit counts from the repeat at 50000. Counted from the first request at 0, the route
  // would be long expired.
  EXPECT_EQ(routes.Claim(a, kSwitchA, milliseconds(50000) + kRouteLifetime - milliseconds(1)), 1u);
}

TEST(RelayRoutes, TheRelaysNumbersStayClearOfTheOwnersNextOnes) {
  // The owner's number is tried at 0, around the middle of the range and just before it wraps,
  // where a plain comparison would go wrong.
  for (uint16_t owner :
       {uint16_t{0}, uint16_t{0x7FFF}, uint16_t{0x8000}, uint16_t{0xFFF0}, uint16_t{0xFFFF}}) {
    RelayRoutes routes;
    for (int i = 0; i < 600; ++i) {
      std::vector<uint8_t> poll = Request(kCmdPoll, 0);
      // A new switch address each round makes every poll a new request; a repeated one would just
      // keep its number and use up none.
      routes.NoteRequest(1, poll, kSwitchA + static_cast<uint32_t>(i), owner, milliseconds(0));
      const uint16_t s = SequenceOf(poll);
      ASSERT_NE(s, 0) << owner;
      // The cast keeps the distance in 16 bits, so it survives the wrap: with owner 0xFFF0 and s
      // 0x0010 it is 0x0020, or 32 numbers ahead.
      ASSERT_GE(static_cast<uint16_t>(s - owner), kOwnerSequenceRoom) << owner << " " << s;
    }
  }
}

TEST(RelayRoutes, TftpGoesToTheClientUploadingToThatSwitch) {
  RelayRoutes routes;
  routes.NoteTftp(4, kSwitchA, milliseconds(0));
  EXPECT_EQ(routes.ClaimTftp(kSwitchA, milliseconds(100)), 4u);
  EXPECT_FALSE(routes.ClaimTftp(kSwitchB, milliseconds(100)));
  EXPECT_TRUE(routes.HasTftpRoutes(milliseconds(100)));
  // The claim at 100 ms did not extend the route: it still ends one lifetime after NoteTftp.
  EXPECT_FALSE(routes.ClaimTftp(kSwitchA, kRouteLifetime));
  EXPECT_FALSE(routes.HasTftpRoutes(kRouteLifetime));
  // Another client's later upload to it takes the route; a client that left has none.
  routes.NoteTftp(4, kSwitchA, milliseconds(0));
  routes.NoteTftp(5, kSwitchA, milliseconds(10));
  EXPECT_EQ(routes.ClaimTftp(kSwitchA, milliseconds(20)), 5u);
  routes.Forget(5);
  // Client 4's earlier upload does not come back once client 5, which replaced it, is forgotten.
  EXPECT_FALSE(routes.ClaimTftp(kSwitchA, milliseconds(20)));
}

TEST(RelayRoutes, AnswersToAClientThatLeftStillAreNotTheOwners) {
  RelayRoutes routes;
  std::vector<uint8_t> discovery = Request(kCmdDiscovery, 0);
  routes.NoteRequest(9, discovery, 0, 0, milliseconds(0));
  // Unlike a TFTP route, a request route outlives Forget. Claim still returns 9, which lets the
  // caller tell a late answer from one meant for the owner.
  routes.Forget(9);
  std::vector<uint8_t> late = Answer(kReplyDiscovery, SequenceOf(discovery), kMacA);
  EXPECT_EQ(routes.Claim(late, kSwitchA, milliseconds(1000)), 9u);
}

}  // namespace
}  // namespace quorix
