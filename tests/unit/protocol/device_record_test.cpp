/*
 * Pins the DeviceRecord layout as a 292-byte image, then checks the code that fills and uses
 * records. Byte patterns go in and out through memcpy, so a moved field or a changed size shows up
 * as a wrong offset. Reply options are parsed into a cleared record, and the settable-option words
 * then decide what a set request may carry. The set sequence and the pending request outlive a
 * single call, so their tests put them into a known state first.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "protocol/bytes.h"
#include "protocol/device_record.h"
#include "protocol/mgmt.h"
#include "protocol/pending_request.h"

namespace quorix {
namespace {

uint32_t Le32At(const std::array<uint8_t, 292>& b, size_t at) {
  // Each byte is widened before its shift, because a byte promoted to int and shifted by 24 could
  // reach the sign bit. The record is a raw memory copy, so these comparisons hold on a
  // little-endian host.
  return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 |
         uint32_t{b[at + 3]} << 24;
}
uint16_t Le16At(const std::array<uint8_t, 292>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

TEST(DeviceRecord, FileImageRoundTripsByteForByteWithItsFieldsInPlace) {
  std::array<uint8_t, 292> image;
  // Multiplying by 7 repeats only after 256 bytes, so neighbouring fields hold different values
  // and a swap is caught. Offset 262 holds 45 and 52, read as 0x342D, while offset 264 holds 59
  // and 66, read as 0x423B.
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + 3);
  DeviceRecord r;
  std::memcpy(&r, image.data(), sizeof r);
  EXPECT_EQ(r.signature, Le32At(image, 0));
  EXPECT_EQ(r.ipAddress, Le32At(image, 224));
  EXPECT_EQ(static_cast<uint32_t>(r.groupInterval), Le32At(image, 236));
  EXPECT_EQ(r.aliveState, Le32At(image, 244));
  EXPECT_EQ(r.versionMajor, Le16At(image, 262));
  // The revision lies between major and minor here, whereas the wire header puts minor right after
  // major.
  EXPECT_EQ(r.versionRevision, Le16At(image, 264));
  EXPECT_EQ(r.versionMinor, Le16At(image, 266));
  EXPECT_EQ(r.settableOptions[3], Le32At(image, 284));
  EXPECT_EQ(r.upgradeWaitB, Le16At(image, 290));
  EXPECT_EQ(r.padding[0], image[242]);

  std::array<uint8_t, 292> back;
  std::memcpy(back.data(), &r, sizeof r);
  EXPECT_EQ(back, image);
}

TEST(DeviceRecord, RecordFilledFromAReplyKeepsZeroPadding) {
  DeviceRecord r;
  std::memset(&r, 0, sizeof r);
  std::array<uint8_t, 60> reply{};
  reply[1] = 2;
  reply[3] = 1;
  size_t at = kHeaderSize;
  // Option lengths include their own four bytes of type and length: 6 leaves the two bytes AB CD,
  // and 8 leaves the four characters of the name.
  for (uint8_t b :
       std::initializer_list<uint8_t>{0, 21, 0, 6, 0xAB, 0xCD, 0, 2, 0, 8, 'q', 'x', '-', '8'})
    reply[at++] = b;
  // The second argument is where the options end, 40 + 14 = 54, so the zero bytes behind them are
  // not parsed.
  ParseOptions(reply, at, r);
  std::array<uint8_t, 292> image;
  std::memcpy(image.data(), &r, sizeof r);
  EXPECT_EQ(image[240], 0xAB);
  EXPECT_EQ(image[241], 0xCD);
  EXPECT_EQ(image[242], 0);
  EXPECT_EQ(image[243], 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(&image[61]), "qx-8");
}

TEST(SettablePresets, RevisionDecidesTheBuiltInOptionSet) {
  struct Case {
    uint16_t revision;
    std::array<uint32_t, 4> words;
  };
  const Case cases[] = {
      {1, {0x1FF, 0, 0, 0}},
      {2, {0x3FF, 0, 0, 0}},
      {3, {5, 6, 7, 8}},
      {0, {5, 6, 7, 8}},
  };
  for (const Case& c : cases) {
    // Words 5 to 8 stand for a bitmap already received. Revisions 1 and 2 must overwrite all four,
    // while 3 and 0 must leave them alone.
    DeviceRecord r{};
    r.versionRevision = c.revision;
    r.settableOptions[0] = 5;
    r.settableOptions[1] = 6;
    r.settableOptions[2] = 7;
    r.settableOptions[3] = 8;
    PresetSettableOptions(r);
    EXPECT_EQ(std::to_array(r.settableOptions), c.words) << c.revision;
  }
}

TEST(SettablePresets, RevisionThreeWithoutBitmapSendsNoOptions) {
  DeviceRecord r{};
  r.versionRevision = 3;
  r.ipMode = kIpStatic;
  r.groupInterval = 300;
  CopyField(r.password, "pw");
  PresetSettableOptions(r);
  std::array<uint8_t, 64> out{};
  // The mode, interval and password are filled in, yet none is written, since the bitmap is zero
  // and revision 3 has no preset to replace it.
  EXPECT_EQ(BuildSetOptions(out, r, kChangeNone).length, 0u);
}

TEST(SetSequence, AdvancesAndWraps) {
  ResetSetSequence();
  EXPECT_EQ(CurrentSetSequence(), 0);
  AdvanceSetSequence();
  EXPECT_EQ(CurrentSetSequence(), 1);
  // The counter is 16 bits wide, so 65535 is followed by 0.
  ResetSetSequence(65535);
  AdvanceSetSequence();
  EXPECT_EQ(CurrentSetSequence(), 0);
}

TEST(PendingRequest, ClearZeroesEveryField) {
  CopyField(Pending().setTargetMacText, "001122334455");
  Pending().setTargetIp = 9;
  CopyField(Pending().upgradeMacText, "aabbccddeeff");
  Pending().upgradeAccepted = 1;
  ClearPending();
  EXPECT_STREQ(Pending().setTargetMacText, "");
  EXPECT_EQ(Pending().setTargetIp, 0u);
  EXPECT_STREQ(Pending().upgradeMacText, "");
  EXPECT_EQ(Pending().upgradeAccepted.load(), 0);
  EXPECT_EQ(&UpgradedDeviceSeen(), &UpgradedDeviceSeen());
}

}  // namespace
}  // namespace quorix
