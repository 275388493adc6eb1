/*
 * Checks the option blocks built from a DeviceRecord: their exact bytes, their order, which
 * options are left out and what a short buffer receives. The fixture fills one record, a test
 * alters it, and Build encodes it while keeping the returned summary in written. Types then
 * reduces a block to its option numbers where only presence and order matter. The bits in
 * settableOptions gate what may be sent, and the change argument affects the address values and
 * the IP mode.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "protocol/bytes.h"
#include "protocol/mgmt.h"

namespace quorix {
namespace {

// The option types of a built option block, in order.
std::vector<uint16_t> Types(std::span<const uint8_t> options) {
  std::vector<uint16_t> types;
  ByteReader in(options);
  // An option is a big-endian type and length followed by its value, and the length counts those
  // four header bytes. For 0, 9, 0, 6, 'p', 'w' this records type 9 and skips 6 - 4 = 2 bytes. A
  // tail shorter than a header is ignored.
  while (in.remaining() >= 4) {
    types.push_back(in.be16());
    uint16_t length = in.be16();
    // A shorter length would make length - 4 negative, so the walk ends here; the type is already
    // recorded.
    if (length < 4) break;
    in.skip(length - 4);
  }
  return types;
}

class SetOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Zeroing leaves newPassword empty, which keeps option 8 out of the block until a test sets
    // one.
    std::memset(&r, 0, sizeof r);
    r.versionRevision = 2;
    // Option n is gated by bit n - 1, so these are the bits of options 1 to 10 and of option 22.
    r.settableOptions[0] = 0x3FF | 1u << 21;
    CopyField(r.password, "pw");
    CopyField(r.productName, "P");
    CopyField(r.systemName, "sw1");
    CopyField(r.location, "lab");
    r.ipAddress = 0x0A000005;
    r.gateway = 0x0A000001;
    r.subnetMask = 0xFFFFFF00;
    r.ipMode = kIpDhcp;
    r.groupInterval = 300;
  }

  std::vector<uint8_t> Build(int change) {
    std::array<uint8_t, kDatagramSize> out{};
    written = BuildSetOptions(out, r, change);
    // Returns just the bytes reported as written, so the zero padding of the buffer cannot enter a
    // comparison.
    return {out.begin(), out.begin() + written.length};
  }

  DeviceRecord r;
  SetOptionsWritten written;
};

// Option 9 comes first although the numbers otherwise start at 1, and the gateway (6) precedes the
// mask (5). The interval 300 is sent as four bytes, 0x0000012C.
TEST_F(SetOptionsTest, ExactBytesOfOneRecord) {
  const std::vector<uint8_t> expected = {
      0x00, 0x09, 0x00, 0x06, 'p',  'w',               // current password
      0x00, 0x01, 0x00, 0x05, 'P',                     // product name
      0x00, 0x02, 0x00, 0x07, 's',  'w',  '1',         // system name
      0x00, 0x03, 0x00, 0x07, 'l',  'a',  'b',         // location
      0x00, 0x04, 0x00, 0x08, 0x0A, 0x00, 0x00, 0x05,  // address
      0x00, 0x06, 0x00, 0x08, 0x0A, 0x00, 0x00, 0x01,  // gateway
      0x00, 0x05, 0x00, 0x08, 0xFF, 0xFF, 0xFF, 0x00,  // mask
      0x00, 0x0A, 0x00, 0x06, 0x00, 0x01,              // IP mode
      0x00, 0x16, 0x00, 0x08, 0x00, 0x00, 0x01, 0x2C,  // group interval
  };
  EXPECT_EQ(Build(kChangeNone), expected);
  EXPECT_TRUE(written.wroteIpAddress);
  EXPECT_EQ(written.ipAddress, 0x0A000005u);
}

// A new password adds option 8 between the mask and the IP mode. An interval of 0 is still sent as
// option 22, whereas -1 suppresses it in UnreportedValuesAreNeverSent.
TEST_F(SetOptionsTest, FullOrderWithNewPasswordAndNegativeInterval) {
  CopyField(r.newPassword, "secret");
  r.groupInterval = 0;
  EXPECT_EQ(Types(Build(kChangeNone)), (std::vector<uint16_t>{9, 1, 2, 3, 4, 6, 5, 8, 10, 22}));
}

// The three address options stay in the block but carry zeros, while written.ipAddress keeps the
// record's 10.0.0.5. A caller can thus still tell which address the record held.
TEST_F(SetOptionsTest, DynamicChangeSendsZeroAddressesAndStillNotesTheTarget) {
  const std::vector<uint8_t> out = Build(kChangeToDynamic);
  ASSERT_EQ(Types(out), (std::vector<uint16_t>{9, 1, 2, 3, 4, 6, 5, 10, 22}));
  // Options 9, 1, 2 and 3 take 25 bytes, so the address options start at index 25 and fill 3 * 8 =
  // 24 bytes.
  const size_t first = 6 + 5 + 7 + 7;
  const std::vector<uint8_t> addresses(out.begin() + first, out.begin() + first + 24);
  const std::vector<uint8_t> expected = {0, 4, 0, 8, 0, 0, 0, 0, 0, 6, 0, 8,
                                         0, 0, 0, 0, 0, 5, 0, 8, 0, 0, 0, 0};
  EXPECT_EQ(addresses, expected);
  EXPECT_TRUE(written.wroteIpAddress);
  EXPECT_EQ(written.ipAddress, 0x0A000005u);
}

// With no change the record's own mode goes out, here DHCP as 1; the static and dynamic changes
// override it with 0 and 1. Change values outside these three leave option 10 out.
TEST_F(SetOptionsTest, IpModeValueByChange) {
  struct Case {
    int change;
    std::vector<uint8_t> option10;  // empty: no option 10
  };
  const Case cases[] = {
      {kChangeNone, {0, 10, 0, 6, 0, 1}},
      {kChangeToStatic, {0, 10, 0, 6, 0, 0}},
      {kChangeToDynamic, {0, 10, 0, 6, 0, 1}},
      {3, {}},
      {-1, {}},
  };
  // With bit 9 alone the whole block is option 10, so it can be compared directly.
  r.settableOptions[0] = 1u << 9;
  for (const Case& c : cases) EXPECT_EQ(Build(c.change), c.option10) << "change " << c.change;
}

// Revision 1 takes a one-byte mode, total length 5; revision 2 takes two bytes, total length 6.
TEST_F(SetOptionsTest, IpModeWidthFollowsRevision) {
  r.settableOptions[0] = 1u << 9;
  r.ipMode = kIpBootp;
  r.versionRevision = 1;
  EXPECT_EQ(Build(kChangeNone), (std::vector<uint8_t>{0, 10, 0, 5, 2}));
  r.versionRevision = 2;
  EXPECT_EQ(Build(kChangeNone), (std::vector<uint8_t>{0, 10, 0, 6, 0, 2}));
}

// Bit 32 is bit 0 of the second word. It enables option 10 even though bit 9, the usual gate, is
// clear.
TEST_F(SetOptionsTest, Bit32AloneAllowsIpMode) {
  r.settableOptions[0] = 0;
  r.settableOptions[1] = 1;
  EXPECT_EQ(Build(kChangeNone), (std::vector<uint8_t>{0, 10, 0, 6, 0, 1}));
}

// An unreported mode suppresses option 10 even when the change asks for static or dynamic
// addressing.
TEST_F(SetOptionsTest, UnreportedValuesAreNeverSent) {
  r.ipMode = kIpNotReported;
  r.groupInterval = -1;
  for (int change : {kChangeNone, kChangeToStatic, kChangeToDynamic})
    EXPECT_EQ(Types(Build(change)), (std::vector<uint16_t>{9, 1, 2, 3, 4, 6, 5})) << change;
}

TEST_F(SetOptionsTest, NothingSettableWritesNothingAndNamesNoAddress) {
  std::memset(r.settableOptions, 0, sizeof r.settableOptions);
  EXPECT_TRUE(Build(kChangeNone).empty());
  EXPECT_FALSE(written.wroteIpAddress);
}

// With no terminator in the field, the copy must stop at the field's size or it would run into
// whatever follows it in the record.
TEST_F(SetOptionsTest, UnterminatedTextFieldIsBoundedByItsField) {
  std::memset(r.location, 'x', sizeof r.location);  // no terminator
  r.settableOptions[0] = 1u << 2;
  const std::vector<uint8_t> out = Build(kChangeNone);
  ASSERT_EQ(out.size(), 4u + sizeof r.location);
  // This is the low byte of the length, so the comparison holds while 4 plus the field size stays
  // below 256.
  EXPECT_EQ(out[3], 4 + sizeof r.location);
}

TEST_F(SetOptionsTest, ShortBufferHoldsOnlyWholeOptions) {
  std::array<uint8_t, 20> out;
  out.fill(0xEE);
  // 6 (password) + 5 (product) + 7 (system) fit, the 7-byte location does not.
  size_t n = BuildSetOptions(out, r, kChangeNone).length;
  EXPECT_EQ(n, 18u);
  // The bytes behind the last whole option keep their fill, so not even part of the rejected
  // option's header was written.
  EXPECT_EQ(out[18], 0xEE);
  EXPECT_EQ(out[19], 0xEE);
}

TEST_F(SetOptionsTest, PasswordOptionsGatedByTheirBits) {
  CopyField(r.newPassword, "new");
  struct Case {
    uint32_t word0;
    std::vector<uint16_t> types;
  };
  const Case cases[] = {
      {1u << 8 | 1u << 7, {9, 8}},
      {1u << 8, {9}},
      {1u << 7, {8}},
      {0, {}},
  };
  for (const Case& c : cases) {
    r.settableOptions[0] = c.word0;
    std::array<uint8_t, 64> out{};
    size_t n = BuildPasswordOptions(out, r);
    EXPECT_EQ(Types(std::span(out).first(n)), c.types) << std::hex << c.word0;
  }
  r.settableOptions[0] = 1u << 8 | 1u << 7;
  std::array<uint8_t, 64> out{};
  // Six bytes for option 9 and seven for option 8, with the current password ahead of the new one.
  ASSERT_EQ(BuildPasswordOptions(out, r), 13u);
  const std::array<uint8_t, 13> expected = {0, 9, 0, 6, 'p', 'w', 0, 8, 0, 7, 'n', 'e', 'w'};
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin()));
  // An empty new password drops option 8 although its bit is still set, which leaves the six bytes
  // of option 9.
  CopyField(r.newPassword, "");
  EXPECT_EQ(BuildPasswordOptions(out, r), 6u);
}

// The position is both input and output: "abc" needs 4 + 3 = 7 bytes, so it moves from 2 to 9. One
// byte of room then remains, and the refused second option must leave the position where it was.
TEST(WriteTextOption, AppendsAtPositionAndRefusesWithoutRoom) {
  std::array<uint8_t, 10> out{};
  size_t pos = 2;
  EXPECT_TRUE(WriteTextOption(out, pos, 9, "abc"));
  EXPECT_EQ(pos, 9u);
  EXPECT_EQ(out[2], 0);
  EXPECT_EQ(out[3], 9);
  EXPECT_EQ(out[5], 7);
  EXPECT_FALSE(WriteTextOption(out, pos, 9, "ab"));
  EXPECT_EQ(pos, 9u);
  // The position now lies past the ten-byte buffer. Computing the room as 10 - 11 in size_t would
  // wrap to a huge number, so this case needs its own refusal, even for an empty text.
  pos = 11;
  EXPECT_FALSE(WriteTextOption(out, pos, 9, ""));
}

}  // namespace
}  // namespace quorix
