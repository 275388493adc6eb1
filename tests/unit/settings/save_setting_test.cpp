/*
 * Checks how one value inside define.ecf is replaced, first in memory and then on disk. The
 * RewriteDefineEcf tests build file bytes from plain text with Image, rewrite one setting and
 * compare the whole result with an Image of the expected text. The SaveSettingFile tests put such
 * bytes into a folder, call SaveSetting, and look at the raw file, at what LoadSettings reads back
 * and at the message boxes the recording host caught. Expected texts are derived from the starting
 * text with Replace, so a test names just what should differ.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "ecf_fixture.h"
#include "platform/message_box.h"
#include "support/file_size_limit.h"
#include "support/recording_message_box_host.h"

namespace quorix {
namespace {

using test::EcfFolder;
using test::Image;
using test::kInstalledPlain;
using test::PlainOf;

// Changes the first match alone, so the callers include the "=": "refresh_time=" cannot match
// inside "refresh_time_len=". A missing match fails the running test but still returns the text
// unchanged, because EXPECT does not stop the function.
std::string Replace(std::string s, const std::string& from, const std::string& to) {
  size_t at = s.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

// Nothing separates the entries here, so a value ends where the next key begins and the length
// entry alone tells how many characters belong to it. In "multicast_timer=125refresh_time_len=2"
// the length 3 is what stops the reader before the "r".
const std::string kFlatPlain =
    "id=7A3E51C4port=4E20group=239.255.100.101multicast_interface_on_off=1"
    "multicast_timer_flag=1strlen_multi_timer=3multicast_timer=125refresh_time_len=2"
    "refresh_time=60";

// A value is stored with a separate length entry, and both must change together. A longer value
// pushes the rest of the file back: "1000" over "125" adds one byte. A shorter one is written over
// the front of the old value and the file keeps its size: "60" over "125" leaves "605", and the
// new length 2 makes it read as 60. The flag has no length entry to adjust.
TEST(RewriteDefineEcf, ChangesValuesInPlace) {
  struct Case {
    std::string name, plain, after;
    int which;
    std::string text, expected;
  } cases[] = {
      {"refresh longer", kInstalledPlain, "\r\n", kSetRefreshTime, "120",
       Replace(Replace(kInstalledPlain, "refresh_time_len=2", "refresh_time_len=3"),
               "refresh_time=60", "refresh_time=120")},
      {"timer longer moves the line break back", kInstalledPlain, "\r\n", kSetMulticastTimer,
       "1000",
       Replace(Replace(kInstalledPlain, "strlen_multi_timer=3", "strlen_multi_timer=4"),
               "multicast_timer=125\r\n", "multicast_timer=1000\r\n")},
      {"timer shorter leaves a character behind", kInstalledPlain, "\r\n", kSetMulticastTimer, "60",
       Replace(Replace(kInstalledPlain, "strlen_multi_timer=3", "strlen_multi_timer=2"),
               "multicast_timer=125", "multicast_timer=605")},
      {"timer flag", kInstalledPlain, "\r\n", kSetMulticastTimerFlag, "0",
       Replace(kInstalledPlain, "multicast_timer_flag=1", "multicast_timer_flag=0")},
      {"no line breaks: the next key is not overwritten", kFlatPlain, "xy", kSetMulticastTimer,
       "1000",
       Replace(Replace(kFlatPlain, "strlen_multi_timer=3", "strlen_multi_timer=4"),
               "multicast_timer=125", "multicast_timer=1000")},
      {"no line breaks: refresh", kFlatPlain, "xy", kSetRefreshTime, "300",
       Replace(Replace(kFlatPlain, "refresh_time_len=2", "refresh_time_len=3"), "refresh_time=60",
               "refresh_time=300")},
  };
  for (const Case& c : cases) {
    // The second argument of Image is the text behind the last entry, so the table can try a line
    // break as well as other characters there.
    EcfRewrite r = RewriteDefineEcf(Image(c.plain, c.after), c.which, c.text);
    ASSERT_EQ(r.status, EcfSaveStatus::Ok) << c.name;
    EXPECT_TRUE(r.checksumOk) << c.name;
    // Comparing the complete image also covers the bytes after the text, which have to fit the
    // changed content.
    EXPECT_EQ(r.bytes, Image(c.expected, c.after)) << c.name << "\n" << PlainOf(r.bytes);
    ASSERT_GE(r.bytes.size(), 2u);
    // The closing 255 must still be the last byte after the content has grown.
    EXPECT_EQ(r.bytes.back(), 255) << c.name;
  }
}

// Every refusal must give its status and no bytes at all, so a caller has nothing half-done to
// write. A length entry is one digit, so a ten-character value cannot be described by it. A stated
// length of 9 with just "60" and the file's ending behind the key would reach beyond the data.
TEST(RewriteDefineEcf, RefusesWhatItCannotWriteSafely) {
  struct Case {
    std::string name;
    std::vector<uint8_t> file;
    int which;
    std::string text;
    EcfSaveStatus status;
  } cases[] = {
      {"key missing", Image(Replace(kInstalledPlain, "refresh_time_len=", "refresh_len=")),
       kSetRefreshTime, "30", EcfSaveStatus::BadLayout},
      {"entry 9 runs past the file",
       Image(Replace(kInstalledPlain, "refresh_time_len=2", "refresh_time_len=9"), ""),
       kSetRefreshTime, "30", EcfSaveStatus::BadLayout},
      {"empty file", {}, kSetRefreshTime, "30", EcfSaveStatus::BadLayout},
      {"ten digits do not fit a length entry", Image(kInstalledPlain), kSetRefreshTime,
       "1234567890", EcfSaveStatus::BadValue},
      {"flag takes one character", Image(kInstalledPlain), kSetMulticastTimerFlag, "10",
       EcfSaveStatus::BadValue},
      {"unknown setting", Image(kInstalledPlain), 4, "1", EcfSaveStatus::BadValue},
      {"too long", std::vector<uint8_t>(kMaxEcfBytes + 1, 'a'), kSetRefreshTime, "30",
       EcfSaveStatus::TooLarge},
  };
  for (const Case& c : cases) {
    EcfRewrite r = RewriteDefineEcf(c.file, c.which, c.text);
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_TRUE(r.bytes.empty()) << c.name;
  }
}

// Control characters and bytes above the ASCII range must come through a rewrite untouched.
TEST(RewriteDefineEcf, BytesOutsideThePrintableRangePassUnchanged) {
  // The literal is split because a hex escape takes in all hex digits that follow: "\x01col" in
  // one piece would read the "c" as part of the number. The key still ends in "id=", which is
  // enough for the loader to find the protocol ID below.
  const std::string plain = Replace(kInstalledPlain, "protocol_id=",
                                    "prot\xE9"
                                    "\x01"
                                    "col\tid=");
  std::vector<uint8_t> before = Image(plain);
  EcfRewrite r = RewriteDefineEcf(before, kSetRefreshTime, "30");
  ASSERT_EQ(r.status, EcfSaveStatus::Ok);
  EXPECT_EQ(r.bytes, Image(Replace(plain, "refresh_time=60", "refresh_time=30")));
  // "prot" fills offsets 0 to 3, which puts the two odd bytes at 4 and 5 and, after "col", the tab
  // at 9.
  EXPECT_EQ(r.bytes[4], 0xE9);
  EXPECT_EQ(r.bytes[5], 0x01);
  EXPECT_EQ(r.bytes[9], '\t');
  Settings s;
  ASSERT_EQ(LoadSettingsFromBytes(r.bytes, s), 0);
  EXPECT_EQ(s.protocolId, 0x7A3E51C4u);
  EXPECT_EQ(s.refresh_time.load(), 30);
}

class SaveSettingFile : public EcfFolder {};

TEST_F(SaveSettingFile, SixtyThenOneTwentyThenSixtyReadsBack) {
  WriteEcf(Image(kInstalledPlain));
  RecordingMessageBoxHost boxes;
  ASSERT_EQ(SaveSetting(kSetRefreshTime, "120"), 0);
  ASSERT_EQ(LoadSettings(), 0);
  EXPECT_EQ(CurrentSettings().refresh_time.load(), 120);

  // Going back from three digits to two sets the length entry to 2 again, so the stored "600" must
  // load as 60.
  ASSERT_EQ(SaveSetting(kSetRefreshTime, "60"), 0);
  std::vector<uint8_t> file = ReadEcf();
  // The old third digit stays behind the new value, then the kept CR LF.
  EXPECT_EQ(file, Image(Replace(kInstalledPlain, "refresh_time=60", "refresh_time=600")));
  EXPECT_EQ(file.back(), 255);
  ASSERT_EQ(LoadSettings(), 0);
  EXPECT_EQ(CurrentSettings().refresh_time.load(), 60);
  EXPECT_EQ(CurrentSettings().multicast_timer, 125);
  EXPECT_TRUE(boxes.shown.empty());
  // No temporary or backup file may stay beside the saved one.
  EXPECT_EQ(FolderNames(), std::vector<std::string>{"define.ecf"});
}

// Two saves in a row each rewrite the file, so the second has to keep the flag the first one
// changed.
TEST_F(SaveSettingFile, GroupIntervalSavesFlagThenTimer) {
  WriteEcf(Image(kInstalledPlain));
  ASSERT_EQ(SaveSetting(kSetMulticastTimerFlag, "0"), 0);
  ASSERT_EQ(SaveSetting(kSetMulticastTimer, "30"), 0);
  ASSERT_EQ(LoadSettings(), 0);
  EXPECT_EQ(CurrentSettings().multicast_timer_flag, 0);
  EXPECT_EQ(CurrentSettings().multicast_timer, 30);
  // "30" over "125" leaves "305" under the length 2. The comparison stops after the line break
  // that follows the last entry.
  EXPECT_EQ(
      PlainOf(ReadEcf()).substr(0, kInstalledPlain.size() + 2),
      Replace(Replace(Replace(kInstalledPlain, "multicast_timer_flag=1", "multicast_timer_flag=0"),
                      "strlen_multi_timer=3", "strlen_multi_timer=2"),
              "multicast_timer=125", "multicast_timer=305") +
          "\r\n");
}

TEST_F(SaveSettingFile, BrokenChecksumIsReportedAndTheSaveGoesOn) {
  std::vector<uint8_t> file = Image(kInstalledPlain);
  // Flipping one bit in the byte before the closing 255 spoils the checksum while the text stays
  // readable.
  file[file.size() - 2] ^= 1;
  WriteEcf(file);
  RecordingMessageBoxHost boxes;
  EXPECT_EQ(SaveSetting(kSetRefreshTime, "30"), 0);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "define.ecf checksum error");
  EXPECT_EQ(boxes.shown[0].caption, kAppTitle);
  EXPECT_EQ(boxes.shown[0].icon, BoxIcon::Warning);
  // The result equals a freshly built image, so the save also puts the checksum right.
  EXPECT_EQ(ReadEcf(), Image(Replace(kInstalledPlain, "refresh_time=60", "refresh_time=30")));
}

TEST_F(SaveSettingFile, FailuresLeaveTheOldFile) {
  const std::vector<uint8_t> noKey = Image(Replace(kInstalledPlain, "refresh_time=", "refresh="));
  const std::vector<uint8_t> tooLong(kMaxEcfBytes + 1, 'a');
  struct Case {
    std::string name;
    // No value means that the folder holds no file for this case.
    std::optional<std::vector<uint8_t>> file;
    std::string text;
  } cases[] = {
      {"missing", std::nullopt, "open file fail"},
      {"key missing", noKey, "define.ecf format error"},
      {"longer than 1024 bytes", tooLong, "file size too large"},
  };
  for (const Case& c : cases) {
    // Clears the previous case's file, so "missing" does not depend on its place in the table.
    // Removing an absent file is not an error.
    std::filesystem::remove(ecf());
    if (c.file) WriteEcf(*c.file);
    RecordingMessageBoxHost boxes;
    EXPECT_EQ(SaveSetting(kSetRefreshTime, "30"), -1) << c.name;
    ASSERT_EQ(boxes.shown.size(), 1u) << c.name;
    EXPECT_EQ(boxes.shown[0].text, c.text);
    EXPECT_EQ(boxes.shown[0].caption, kAppTitle);
    EXPECT_EQ(boxes.shown[0].icon, BoxIcon::Warning);
    if (c.file) {
      EXPECT_EQ(ReadEcf(), *c.file) << c.name;
      EXPECT_EQ(FolderNames(), std::vector<std::string>{"define.ecf"}) << c.name;
    } else {
      // A failed save must not create the file either.
      EXPECT_TRUE(FolderNames().empty());
    }
  }
}

TEST_F(SaveSettingFile, FailedWriteLeavesTheOldFileIntact) {
  const std::vector<uint8_t> before = Image(kInstalledPlain);
  WriteEcf(before);
  RecordingMessageBoxHost boxes;
  int result = 0;
  {
    // The limit ends with this block, before the checks read the file back.
    test::ScopedFileSizeLimit tiny;
    result = SaveSetting(kSetRefreshTime, "120");
  }

  EXPECT_EQ(result, -1);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "ECF File created fail");
  EXPECT_EQ(ReadEcf(), before);
  EXPECT_EQ(FolderNames(), std::vector<std::string>{"define.ecf"});
}

TEST_F(SaveSettingFile, UnwritableFolderLeavesTheOldFileIntact) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  const std::vector<uint8_t> before = Image(kInstalledPlain);
  WriteEcf(before);
  // Write permission is taken from the folder, not from the file. Entries can then be neither
  // created nor renamed, while the existing file could still be overwritten, so the expected
  // failure belongs to a save that needs a new entry in the folder.
  std::filesystem::permissions(
      cfg(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  RecordingMessageBoxHost boxes;
  EXPECT_EQ(SaveSetting(kSetRefreshTime, "120"), -1);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "ECF File created fail");
  EXPECT_EQ(ReadEcf(), before);
}

}  // namespace
}  // namespace quorix
