// The one rule for what a switch's reply is: read from the wire as every face
// reads it, then judged against the face's sequence.
#include <gtest/gtest.h>

#include "protocol/mgmt.h"
#include "protocol/reply_record.h"
#include "protocol/switch_answer.h"

namespace quorix {
namespace {

constexpr uint32_t kProtocolId = 0x7A3E51C4;

// Gives a reply with the given header values and no options. Minor version 1 and kProtocolId are
// what ReadManagementReply needs to accept it, so the cases below vary only what JudgeReply looks
// at.
std::array<uint8_t, kDatagramSize> Reply(uint16_t major, uint16_t command, uint8_t result,
                                         uint16_t sequence) {
  std::array<uint8_t, kDatagramSize> d{};
  MgmtHeader h;
  h.versionMajor = major;
  h.versionMinor = 1;
  h.versionRevision = 2;
  h.command = command;
  h.protocolId = kProtocolId;
  h.sequence = sequence;
  EncodeHeader(h, d);
  // Set after encoding, which would otherwise overwrite byte 15 with the header's own result.
  d[15] = result;
  return d;
}

TEST(SwitchAnswer, EveryReplyCodeButNineWithResultZeroIsAnAnswerWhateverItsSequence) {
  using V = ReplyVerdict;
  // The cases fix the order of the checks. A major version other than 2 is an answer at once, even
  // with code 9 and result 2. For codes 4 and 11 the sequence comes before the result, so an old
  // error is Stale and not Refused. Code 8 skips the sequence check.
  struct Case {
    const char* what;
    uint16_t major, command;
    uint8_t result;
    uint16_t sequence, faceSequence;
    V verdict;
  } cases[] = {
      {"discovery answer", 2, 2, 0, 0, 0, V::Answer},
      {"poll answered with 6, sequence 0", 2, 6, 0, 0, 0, V::Answer},
      {"poll answered with 2, a sequence of the switch's own", 2, 2, 0, 4711, 0, V::Answer},
      {"poll answered with 5", 2, 5, 0, 9, 3, V::Answer},
      {"loader mode", 2, 12, 0, 0, 0, V::Answer},
      {"set from the Monitor List: its sequence is not looked at", 2, 8, 0, 77, 3, V::Answer},
      {"code 9 changes nothing", 2, 9, 0, 0, 0, V::NoChange},
      {"an error result", 2, 6, 2, 0, 0, V::Refused},
      {"error 255", 2, 2, 255, 0, 0, V::Refused},
      {"set answer with the face's sequence", 2, 4, 0, 3, 3, V::Answer},
      {"stale set answer", 2, 4, 0, 2, 3, V::Stale},
      {"stale set answer with an error", 2, 4, 2, 2, 3, V::Stale},
      {"trigger answer with the face's sequence", 2, 11, 0, 3, 3, V::Answer},
      {"stale trigger answer", 2, 11, 0, 4, 3, V::Stale},
      {"another major version, whatever its result", 1, 9, 2, 5, 0, V::Answer},
  };
  for (const Case& c : cases) {
    auto d = Reply(c.major, c.command, c.result, c.sequence);
    // The length is the bare header, so the zeroes behind it are not taken for options.
    auto reply = ReadManagementReply(d, kHeaderSize, 0x0A4D0101, kProtocolId);
    ASSERT_TRUE(reply) << c.what;
    EXPECT_EQ(JudgeReply(*reply, c.faceSequence), c.verdict) << c.what;
  }
}

TEST(SwitchAnswer, ForeignDatagramsAreNoReplyAtAll) {
  auto other = Reply(2, 2, 0, 0);
  // Flips the lowest bit of the identifier, 0xC4 to 0xC5, so a near match must fail too.
  other[19] ^= 1;  // another protocol identifier
  EXPECT_FALSE(ReadManagementReply(other, kHeaderSize, 0x0A4D0101, kProtocolId));
  auto minor = Reply(2, 2, 0, 0);
  // Minor version 0 instead of 1 is enough to reject the datagram, even though major version and
  // identifier match.
  minor[3] = 0;
  EXPECT_FALSE(ReadManagementReply(minor, kHeaderSize, 0x0A4D0101, kProtocolId));
}

}  // namespace
}  // namespace quorix
