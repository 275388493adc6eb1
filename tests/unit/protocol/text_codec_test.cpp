/*
 * Pins the conversions between raw protocol values and their texts: MAC addresses, hex strings,
 * versions, dotted addresses and result codes. Formatters are compared with exact strings. Parsers
 * get an output prefilled with a marker value, so a refused text can be seen to leave it
 * unchanged.
 */
#include <gtest/gtest.h>

#include <array>

#include "protocol/mgmt.h"

namespace quorix {
namespace {

TEST(MacText, TwelveLowercaseDigits) {
  const std::array<uint8_t, 6> mac = {0x00, 0x1A, 0xBC, 0x0D, 0xEF, 0xFF};
  EXPECT_EQ(MacToText(mac), "001abc0defff");
}

TEST(TextToBytes, EitherCaseGivesTheSameBytes) {
  std::array<uint8_t, 6> lower{}, upper{};
  EXPECT_EQ(TextToBytes("001abc0defff", lower), 0);
  EXPECT_EQ(TextToBytes("001ABC0DEFFF", upper), 0);
  const std::array<uint8_t, 6> expected = {0x00, 0x1A, 0xBC, 0x0D, 0xEF, 0xFF};
  EXPECT_EQ(lower, expected);
  EXPECT_EQ(upper, expected);
  EXPECT_EQ(MacToText(upper), "001abc0defff");
}

// In "001abc0defgf" the first five pairs are valid and the bad digit sits in the sixth, yet no
// byte may change. The whole text therefore has to pass before the destination is touched.
TEST(TextToBytes, NonHexCharacterWritesNothing) {
  for (const char* text : {"001abc0defgf", "00:1a:bc", " 01", "0x12", "12\xff"}) {
    std::array<uint8_t, 6> out;
    out.fill(0xEE);
    EXPECT_EQ(TextToBytes(text, out), -1) << text;
    for (uint8_t b : out) EXPECT_EQ(b, 0xEE) << text;
  }
}

TEST(TextToBytes, BoundedByItsDestinationAndIgnoresAnOddDigit) {
  std::array<uint8_t, 4> out;
  out.fill(0xEE);
  // Sixteen digits describe eight bytes, but the two-byte span takes 01 and 02 and the call still
  // succeeds.
  EXPECT_EQ(TextToBytes("0102030405060708", std::span(out).first(2)), 0);
  EXPECT_EQ(out, (std::array<uint8_t, 4>{0x01, 0x02, 0xEE, 0xEE}));

  out.fill(0xEE);
  // The pair "ab" gives 0xAB and the lone "c" is dropped; the remaining bytes are not cleared.
  EXPECT_EQ(TextToBytes("abc", out), 0);
  EXPECT_EQ(out, (std::array<uint8_t, 4>{0xAB, 0xEE, 0xEE, 0xEE}));
  EXPECT_EQ(TextToBytes("", out), 0);
}

// Three digits is a minimum width for the last two parts: 2 is padded to 002, while ffff and 1000
// are not cut.
TEST(VersionText, MajorDecimalMinorHexRevisionDecimal) {
  EXPECT_EQ(VersionText(2, 1, 2), "2.001.002");
  EXPECT_EQ(VersionText(2, 0x1F, 15), "2.01f.015");
  EXPECT_EQ(VersionText(65535, 0xFFFF, 1000), "65535.ffff.1000");
}

// The most significant byte is the first number, so 0xC0A80001 reads 192.168.0.1.
TEST(DottedText, RoundTripsAndRejectsMalformedText) {
  EXPECT_EQ(DottedText(0xC0A80001), "192.168.0.1");
  EXPECT_EQ(DottedText(0), "0.0.0.0");
  EXPECT_EQ(DottedText(0xFFFFFFFF), "255.255.255.255");
  uint32_t v = 0;
  EXPECT_TRUE(ParseDotted("10.20.30.40", v));
  EXPECT_EQ(v, 0x0A141E28u);
  for (const char* bad : {"", "1.2.3", "1.2.3.4.", "1.2.3.4.5", "256.1.1.1", "1..2.3", "a.b.c.d",
                          "1.2.3.4 ", "0001.2.3.4", "-1.2.3.4", "1.2.3.+4"}) {
    // Reset for each text so that a value written before the refusal would show. "0001.2.3.4" is
    // refused although its first number would be 1.
    v = 7;
    EXPECT_FALSE(ParseDotted(bad, v)) << bad;
    EXPECT_EQ(v, 7u) << bad;
  }
}

TEST(ResultMessage, TextOfEachCode) {
  struct Case {
    uint8_t result;
    const char* text;
  };
  const Case cases[] = {
      {1, "protocol version Error"}, {2, "Password incorrect."}, {3, "command Error"},
      {4, "Parameters Error"},       {5, "Acl Error"},           {6, "Dynamic allocate IP fail"},
      {7, "Unknow error"},           {200, "Unknow error"},      {0, "Unknow error"},
  };
  for (const Case& c : cases) EXPECT_EQ(ResultMessage(c.result), c.text) << int(c.result);
}

}  // namespace
}  // namespace quorix
