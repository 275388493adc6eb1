/*
 * Fixes the 40-byte management header to exact byte positions, for encoding, decoding and patching
 * in place. Buffers are prefilled with a marker such as 0xEE, so a byte written outside its field
 * shows. Encoding refuses a short buffer, while decoding accepts one and reads the absent bytes as
 * zero. The two patching functions differ on a cut datagram: the MAC is written as far as it fits,
 * the sequence whole or not at all.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "protocol/mgmt.h"

namespace quorix {
namespace {

TEST(Header, RequestHeaderCarriesMajorCommandAndIdentifierOnly) {
  std::array<uint8_t, 48> out;
  out.fill(0xEE);
  ASSERT_EQ(BuildHeader(out, kCmdPoll, 0x12345678), 40u);
  std::array<uint8_t, 40> expected{};
  expected[1] = 2;
  expected[13] = 5;
  // The command's low byte; kCmdPoll is 5. Minor version, revision, both MACs and the sequence
  // stay zero in a request.
  expected[16] = 0x12;
  expected[17] = 0x34;
  expected[18] = 0x56;
  expected[19] = 0x78;
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin()));
  EXPECT_EQ(out[40], 0xEE) << "nothing written past the header";
}

TEST(Header, FieldsSitAtTheirOffsetsBigEndian) {
  MgmtHeader h;
  h.versionMajor = 0x0102;
  h.versionMinor = 0x0304;
  h.targetMac[0] = 0xA0;
  h.targetMac[5] = 0xA5;
  h.versionRevision = 0x0506;
  h.command = 0x0708;
  h.result = 0x0009;
  h.protocolId = 0x0A0B0C0D;
  h.senderMac[0] = 0xB0;
  h.senderMac[5] = 0xB5;
  h.sequence = 0x0E0F;
  std::array<uint8_t, 40> out;
  // Starting from 0xFF proves that the encoder clears bytes 28 to 39 itself, which no field
  // covers.
  out.fill(0xFF);
  ASSERT_EQ(EncodeHeader(h, out), 40u);
  const std::array<uint8_t, 40> expected = {
      0x01, 0x02, 0x03, 0x04, 0xA0, 0,    0,    0, 0, 0xA5, 0x05, 0x06, 0x07, 0x08,
      0x00, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0xB0, 0, 0, 0,    0,    0xB5, 0x0E, 0x0F};
  EXPECT_EQ(out, expected);

  MgmtHeader back = DecodeHeader(out);
  EXPECT_EQ(back.versionMajor, 0x0102);
  EXPECT_EQ(back.versionMinor, 0x0304);
  EXPECT_EQ(back.targetMac[0], 0xA0);
  EXPECT_EQ(back.targetMac[5], 0xA5);
  EXPECT_EQ(back.versionRevision, 0x0506);
  EXPECT_EQ(back.command, 0x0708);
  EXPECT_EQ(back.result, 9);
  EXPECT_EQ(back.protocolId, 0x0A0B0C0Du);
  EXPECT_EQ(back.senderMac[5], 0xB5);
  EXPECT_EQ(back.sequence, 0x0E0F);
}

TEST(Header, EncodeRefusesABufferShorterThanAHeader) {
  std::array<uint8_t, 39> out{};
  EXPECT_EQ(EncodeHeader(MgmtHeader{}, out), 0u);
  EXPECT_EQ(BuildHeader(out, kCmdDiscovery, 1), 0u);
}

TEST(Header, ResultCodeIsByte15Alone) {
  std::array<uint8_t, 40> in{};
  in[14] = 0x7F;
  // Reading both bytes as one number would give 0x7FFF; only the low one counts, so 255 is
  // expected.
  in[15] = 0xFF;
  EXPECT_EQ(DecodeHeader(in).result, 255);
}

TEST(Header, ShortDatagramReadsMissingBytesAsZero) {
  // Ends in the middle of versionMinor: its high byte arrived, the low did not.
  const std::vector<uint8_t> in = {0x00, 0x02, 0x01};
  MgmtHeader h = DecodeHeader(in);
  EXPECT_EQ(h.versionMajor, 2);
  EXPECT_EQ(h.versionMinor, 0x0100);
  EXPECT_EQ(h.command, 0);
  EXPECT_EQ(h.protocolId, 0u);
  EXPECT_EQ(DecodeHeader({}).versionMajor, 0);
}

TEST(Header, SenderMacGoesIntoBytes20To25AndNoFurtherThanTheDatagram) {
  const std::array<uint8_t, 6> mac = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
  std::vector<uint8_t> whole(44, 0xEE);
  WriteSenderMac(whole, mac);
  std::vector<uint8_t> expected(44, 0xEE);
  std::copy(mac.begin(), mac.end(), expected.begin() + 20);
  EXPECT_EQ(whole, expected);
  EXPECT_EQ(DecodeHeader(whole).senderMac[5], 0xA5);

  // 23 bytes end after offset 22, so only A0, A1 and A2 of the MAC fit.
  std::vector<uint8_t> cut(23, 0xEE);
  WriteSenderMac(cut, mac);
  EXPECT_EQ(cut, std::vector<uint8_t>(expected.begin(), expected.begin() + 23));
}

TEST(Header, SequenceGoesIntoBytes26And27BigEndianWhenTheDatagramHoldsThem) {
  std::vector<uint8_t> whole(44, 0xEE);
  WriteSequence(whole, 0x1234);
  std::vector<uint8_t> expected(44, 0xEE);
  expected[26] = 0x12;
  expected[27] = 0x34;
  EXPECT_EQ(whole, expected);
  EXPECT_EQ(DecodeHeader(whole).sequence, 0x1234);

  // 27 bytes hold offset 26 but not 27. Writing just the high byte would leave a half-changed
  // number, so nothing is written.
  std::vector<uint8_t> cut(27, 0xEE);
  WriteSequence(cut, 0x1234);
  EXPECT_EQ(cut, std::vector<uint8_t>(27, 0xEE));
}

}  // namespace
}  // namespace quorix
