/*
 * Checks the byte cipher and the checksum trailer of define.ecf. The cipher maps the 96 byte
 * values from 32 to 127 onto each other by a multiplication and an offset modulo 96, so undoing it
 * needs the multiplier's inverse. The checksum folds the sum of the bytes into one byte, and the
 * trailer must make the finished file pass IsIntact.
 */
#include <gtest/gtest.h>

#include <set>

#include "settings/define_ecf.h"

namespace quorix {
namespace {

// 41 * 89 = 3649 = 38 * 96 + 1, so multiplying by 89 undoes 41. A result of 0 means that no
// inverse exists.
TEST(EcfCipher, InverseFoundByEuclidUndoesTheMultiplier) {
  EXPECT_EQ(ModularInverse(41, 96), 89);
  EXPECT_EQ(ModularInverse(5, 96), 77);
  EXPECT_EQ(ModularInverse(3, 96), 0);  // no inverse: shares a factor with 96
  EXPECT_EQ(ModularInverse(2, 96), 0);
}

TEST(EcfCipher, KnownBytes) {
  // ((c - 32) * 41 + 29) mod 96 + 32
  EXPECT_EQ(EncipherByte(' '), 32 + 29);
  EXPECT_EQ(EncipherByte('A'), 'F');  // (33 * 41 + 29) mod 96 = 38
  EXPECT_EQ(EncipherByte('='), 'b');  // (29 * 41 + 29) mod 96 = 66
  // The top of the range: 3924 mod 96 is 84, so 127 becomes 116.
  EXPECT_EQ(EncipherByte(127), 32 + (95 * 41 + 29) % 96);
}

TEST(EcfCipher, PermutesPrintableBytesAndPassesTheRest) {
  std::set<int> images;
  for (int c = 0; c < 256; ++c) {
    auto b = static_cast<uint8_t>(c);
    uint8_t e = EncipherByte(b);
    EXPECT_EQ(DecipherByte(e), b) << c;
    if (c >= 32 && c <= 127) {
      EXPECT_GE(e, 32);
      EXPECT_LE(e, 127);
      images.insert(e);
    } else {
      EXPECT_EQ(e, b) << c;
    }
  }
  // 96 distinct images inside a range of 96 values prove that no two bytes share one.
  EXPECT_EQ(images.size(), 96u);
}

// The carry out of 16 bits is dropped, not added back: 76500 - 65536 = 10964 gives 254, where
// adding the carry would give 255.
TEST(EcfChecksum, CheckValueFoldsTheSixteenBitSum) {
  struct Case {
    std::vector<uint8_t> bytes;
    int check;
  } cases[] = {
      {{}, 0},
      {{255}, 255},
      {{0x12, 0x34}, 0x46},
      {{200, 100}, 300 % 256 + 1},            // 300 -> 44 + 1
      {std::vector<uint8_t>(300, 255), 254},  // 76500 keeps 10964 -> 212 + 42
      {std::vector<uint8_t>(257, 255), 255},  // 65535 -> 255 + 255 -> 254 + 1
  };
  for (const Case& c : cases) EXPECT_EQ(CheckValue(c.bytes), c.check) << c.bytes.size();
}

TEST(EcfChecksum, TrailerMakesTheWholeFileIntact) {
  // Taken by value because AppendChecksum extends the vector in place.
  for (std::vector<uint8_t> bytes :
       {std::vector<uint8_t>{}, std::vector<uint8_t>{'a'}, std::vector<uint8_t>{0, 0, 0},
        std::vector<uint8_t>(200, 'z'), std::vector<uint8_t>{255, 255, 1}}) {
    AppendChecksum(bytes);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.back(), 255);
    EXPECT_TRUE(IsIntact(bytes));
  }
}

}  // namespace
}  // namespace quorix
