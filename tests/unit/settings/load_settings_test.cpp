/*
 * Checks how define.ecf becomes Settings and how a bad file is refused. Most tests pass images
 * built in memory to LoadSettingsFromBytes; the LoadSettingsFile tests go through a real file and
 * the process-wide settings. A refusal has three signs, checked together: a result of -1, a single
 * error box and settings that kept their values. The recording host has to be alive before the
 * load, since it is not passed in and must catch the box.
 */
#include <gtest/gtest.h>

#include "ecf_fixture.h"
#include "platform/message_box.h"
#include "support/recording_message_box_host.h"

namespace quorix {
namespace {

using test::EcfFolder;
using test::Image;
using test::kInstalledPlain;

// Meaningful only for settings that start out zero and empty, either newly made or reset by the
// fixture. One stored field is enough to reveal a partial load.
void ExpectUntouched(const Settings& s) {
  EXPECT_EQ(s.protocolId, 0u);
  EXPECT_EQ(s.basePort, 0);
  EXPECT_EQ(s.multicastGroup, "");
  EXPECT_EQ(s.multicast_interface_on_off, 0);
  EXPECT_EQ(s.multicast_timer_flag, 0);
  EXPECT_EQ(s.multicast_timer, 0);
  EXPECT_EQ(s.refresh_time.load(), 0);
}

void ExpectBox(const RecordingMessageBoxHost& boxes, const std::string& text) {
  // Fatal, because the lines below index the first box.
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, text);
  EXPECT_EQ(boxes.shown[0].caption, "file error");
  EXPECT_EQ(boxes.shown[0].icon, BoxIcon::Error);
}

// The two texts name their first entries differently, "protocol_id" and "id", so values are found
// by position and not by name. In the flat text nothing separates a value from the next name, so
// the widths decide where it ends: refresh_time_len=2 keeps "60" and leaves the trailing "xy"
// unread.
TEST(LoadSettings, ReadsEveryEntryWithOrWithoutLineBreaks) {
  const std::string flat =
      "id=7A3E51C4port=4E20group=239.255.100.101multicast_interface_on_off=1"
      "multicast_timer_flag=1strlen_multi_timer=3multicast_timer=125refresh_time_len=2"
      "refresh_time=60";
  for (const auto& [plain, after] :
       {std::pair{kInstalledPlain, std::string("\r\n")}, std::pair{flat, std::string("xy")}}) {
    RecordingMessageBoxHost boxes;
    Settings s;
    EXPECT_EQ(LoadSettingsFromBytes(Image(plain, after), s), 0);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(s.protocolId, 0x7A3E51C4u);
    EXPECT_EQ(s.basePort, 0x4E20);
    EXPECT_EQ(s.multicastGroup, "239.255.100.101");
    EXPECT_EQ(s.multicast_interface_on_off, 1);
    EXPECT_EQ(s.multicast_timer_flag, 1);
    EXPECT_EQ(s.multicast_timer, 125);
    EXPECT_EQ(s.refresh_time.load(), 60);
  }
}

// The sixth and eighth entries state how many characters the seventh and ninth have. With f=2,
// "605" reads as 60; with f=0 the timer is 0 although "125" follows; with h=9 the read stops at
// the text's end and gives 15.
TEST(LoadSettings, ValuesAtTheirStatedWidths) {
  struct Case {
    std::string plain;
    uint32_t id;
    int timer;
    int refresh;
  } cases[] = {
      // Characters left behind a shorter value are not read.
      {"a=0000000Fb=0001c=239.255.100.101d=0e=0f=2g=605h=2i=6005", 0xF, 60, 60},
      // A non-hex character makes the whole value 0; decimals stop at the first non-digit.
      {"a=0000000Gb=0001c=239.255.100.101d=0e=0f=3g=4x5h=3i= 7z", 0, 4, 7},
      // Widths of 0 and widths running past the text's end.
      {"a=abcdef01b=0001c=239.255.100.101d=0e=0f=0g=125h=9i=15", 0xABCDEF01, 0, 15},
      // An empty value reads 0; a sign is read as atoi reads it.
      {"a=12345678b=0001c=239.255.100.101d=0e=0f=xg=1h=2i=-5", 0x12345678, 0, -5},
  };
  for (const Case& c : cases) {
    Settings s;
    ASSERT_EQ(LoadSettingsFromBytes(Image(c.plain, "\r\n"), s), 0) << c.plain;
    EXPECT_EQ(s.protocolId, c.id) << c.plain;
    EXPECT_EQ(s.multicast_timer, c.timer) << c.plain;
    EXPECT_EQ(s.refresh_time.load(), c.refresh) << c.plain;
  }
}

TEST(LoadSettings, AnyChangedByteFailsTheCheckAndChangesNothing) {
  const std::vector<uint8_t> good = Image(kInstalledPlain);
  // The loop also runs over the two trailer bytes, so damage to the checksum itself is covered.
  for (size_t i = 0; i < good.size(); ++i) {
    std::vector<uint8_t> bad = good;
    // One up or down: the folded sum cannot tell a 0 byte from a 255 byte.
    bad[i] ^= 1;
    RecordingMessageBoxHost boxes;
    Settings s;
    EXPECT_EQ(LoadSettingsFromBytes(bad, s), -1) << i;
    ExpectBox(boxes, "define.ecf checksum error");
    ExpectUntouched(s);
  }
}

TEST(LoadSettings, RefusesImagesItCannotRead) {
  // One less than the limit plus two trailer bytes is one over the limit. As the checksum is
  // right, size is the sole reason to refuse it.
  std::vector<uint8_t> oversized(kMaxEcfBytes - 1, 'a');
  AppendChecksum(oversized);  // intact, one byte too long
  // With its trailer this is four bytes: enough to pass the size check that three bytes fail, and
  // intact, so it reaches the search for entries and fails there.
  std::vector<uint8_t> fourNoEntries = {'\r', '\n'};
  AppendChecksum(fourNoEntries);
  struct Case {
    std::vector<uint8_t> bytes;
    std::string text;
  } cases[] = {
      {{}, "define.ecf size error"},
      {{0, 0, 255}, "define.ecf size error"},
      {oversized, "define.ecf size error"},
      {fourNoEntries, "define.ecf format error"},
      {Image("a=1b=2c=3d=4e=5f=6g=7h=8"), "define.ecf format error"},  // eight entries
  };
  for (const Case& c : cases) {
    RecordingMessageBoxHost boxes;
    Settings s;
    EXPECT_EQ(LoadSettingsFromBytes(c.bytes, s), -1) << c.bytes.size();
    ExpectBox(boxes, c.text);
    ExpectUntouched(s);
  }
}

class LoadSettingsFile : public EcfFolder {
 protected:
  void SetUp() override {
    EcfFolder::SetUp();
    // These settings outlive a test, so values loaded by an earlier one would remain and spoil the
    // checks for untouched fields.
    Settings& s = CurrentSettings();
    s.protocolId = 0;
    s.basePort = 0;
    s.multicastGroup.clear();
    s.multicast_interface_on_off = s.multicast_timer_flag = s.multicast_timer = 0;
    s.refresh_time = 0;
  }
};

// Holds through the executable path set by the base fixture.
TEST_F(LoadSettingsFile, ConfigFolderIsCfgBesideTheExecutable) {
  EXPECT_EQ(ConfigFolder(), (root_ / "bin" / "cfg").string());
  EXPECT_EQ(DefineEcfPath(), (root_ / "bin" / "cfg" / "define.ecf").string());
}

TEST_F(LoadSettingsFile, LoadsTheFileIntoTheProcessSettings) {
  WriteEcf(Image(kInstalledPlain));
  RecordingMessageBoxHost boxes;
  EXPECT_EQ(LoadSettings(), 0);
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(CurrentSettings().basePort, 0x4E20);
  // The device port is derived, not stored: base port plus 2.
  EXPECT_EQ(CurrentSettings().DevicePort(), 0x4E22);
  EXPECT_EQ(CurrentSettings().refresh_time.load(), 60);
}

TEST_F(LoadSettingsFile, MissingOrOversizedFileIsRefused) {
  {
    // Each load has its own host in its own block, so ExpectBox finds exactly one box each time.
    // No file has been written yet at this point.
    RecordingMessageBoxHost boxes;
    EXPECT_EQ(LoadSettings(), -1);
    ExpectBox(boxes, "define.ecf not found");
  }
  // These bytes carry no trailer, yet the complaint is about size, so the size is tested before
  // the checksum.
  WriteEcf(std::vector<uint8_t>(4096, 'a'));
  {
    RecordingMessageBoxHost boxes;
    EXPECT_EQ(LoadSettings(), -1);
    ExpectBox(boxes, "define.ecf size error");
  }
  ExpectUntouched(CurrentSettings());
}

}  // namespace
}  // namespace quorix
