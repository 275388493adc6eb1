/*
 * Tests the dialog that edits the group report interval, from its resource template to the
 * settings, the running window timer and the settings file on disk. Each dialog test starts from a
 * file in a temporary folder with an interval of 125, loaded once in setup, and a timer armed to
 * match. A test gives the scripted host a function and then opens the dialog, which runs that
 * function before returning. Loading the settings again afterwards shows what reached the disk.
 */
#include "ops/group_timer.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "ops/device_operations.h"
#include "ops_fixture.h"
#include "platform/exe_path.h"
#include "res/group_timer.h"
#include "settings/define_ecf.h"

namespace quorix::test {
namespace {

// strlen_multi_timer is the character count of multicast_timer, 3 for 125, so entering 0120 has to
// change both keys.
const char* const kPlain =
    "protocol_id=7A3E51C4\r\nbase_port=4E20\r\nmulticast_group=239.255.100.101\r\n"
    "multicast_interface_on_off=1\r\nmulticast_timer_flag=1\r\nstrlen_multi_timer=3\r\n"
    "multicast_timer=125\r\nrefresh_time_len=2\r\nrefresh_time=15";

// A define.ecf in a temporary cfg folder beside a pretended executable.
class GroupIntervalDialog : public OpsFixture {
 protected:
  // The order matters: the base class resets the process state, the file is written, the pretended
  // executable path is set, and only then can LoadSettings find the cfg folder beside it. The
  // executable itself is not created.
  void SetUp() override {
    OpsFixture::SetUp();
    std::string pattern = (std::filesystem::temp_directory_path() / "quorix-ops-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    std::filesystem::create_directory(dir_ / "cfg");
    std::vector<uint8_t> bytes = BuildDefineEcf(kPlain, "\r\n");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before LoadSettings reads it.
    std::ofstream(dir_ / "cfg" / "define.ecf", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    exe_ = std::make_unique<ScopedExecutablePath>((dir_ / "quorix").string());
    ASSERT_EQ(LoadSettings(), 0);
    ASSERT_EQ(CurrentSettings().multicast_timer, 125);
    // The period is in milliseconds, so 125 seconds is 125000. It is armed by hand so that a test
    // can tell an untouched timer from a changed one.
    window_.SetTimer(kIgmpReportTimer, 125000);
  }
  void TearDown() override {
    exe_.reset();
    std::filesystem::remove_all(dir_);
    OpsFixture::TearDown();
  }
  // Opens the dialog, types text and presses OK; returns whether it closed.
  bool Enter(const std::string& text) {
    // The script refers to locals of this call and stays in the host afterwards, so the next
    // opening has to install its own script first.
    bool closed = false;
    host_.script = [&](CDialog& d) {
      d.TypeText(kIdGroupTimerValue, text);
      d.Click(kIdOkButton);
      // Read inside the script because the host cancels a dialog that is still open, after which
      // it would look closed in either case.
      closed = d.IsEnded();
    };
    OpenGroupInterval();
    return closed;
  }
  // Presses no button, so the host cancels the dialog once the text has been read.
  std::string Shown() {
    std::string text;
    host_.script = [&](CDialog& d) { text = d.GetDlgItemText(kIdGroupTimerValue); };
    OpenGroupInterval();
    return text;
  }

  std::filesystem::path dir_;
  std::unique_ptr<ScopedExecutablePath> exe_;
};

TEST(GroupTimerResource, Layout) {
  const DialogTemplate& t = GroupTimerTemplate();
  EXPECT_EQ(t.id, 159);
  EXPECT_EQ(t.title, "Group Interval");
  EXPECT_EQ(t.fontFace, "System");
  EXPECT_EQ(t.fontPoints, 10);
  EXPECT_EQ(t.cx, 119);
  EXPECT_EQ(t.cy, 85);
  // A fatal check, since the lines below index the controls.
  ASSERT_EQ(t.controls.size(), 5u);
  EXPECT_EQ(t.controls[0].text, "Disable : 0\nEnable  : 120-1225 ");
  EXPECT_EQ(t.controls[1].text, "Group Interval");
  EXPECT_EQ(t.controls[2].id, 1136);
  EXPECT_EQ(t.controls[2].limit, 4);
  EXPECT_EQ(t.controls[2].rect.x, 60);
  EXPECT_EQ(t.controls[3].id, kIdOkButton);
  EXPECT_EQ(t.controls[3].kind, ControlKind::DefPushButton);
  EXPECT_EQ(t.controls[4].id, kIdCancelButton);
}

TEST_F(GroupIntervalDialog, ShowsTheCurrentIntervalLimitedToFourCharacters) {
  host_.script = [](CDialog& d) {
    EXPECT_EQ(d.GetDlgItemText(kIdGroupTimerValue), "125");
    EXPECT_EQ(d.TextLimit(kIdGroupTimerValue), 4);
    // Six characters are typed and four stay, which is just wide enough for the largest accepted
    // value, 1225.
    d.TypeText(kIdGroupTimerValue, "123456");
    EXPECT_EQ(d.GetDlgItemText(kIdGroupTimerValue), "1234");
  };
  OpenGroupInterval();
  EXPECT_EQ(host_.titles, std::vector<std::string>{"Group Interval"});
}

TEST_F(GroupIntervalDialog, AcceptsTheRangeEndsAndRefusesTheRest) {
  struct Case {
    const char* text;
    bool accepted;
    int timer;
  } cases[] = {
      {"120", true, 120}, {"1225", true, 1225}, {"119", false, 0},
      {"1226", false, 0}, {"12a", false, 0},    {"-120", false, 0},
  };
  for (const Case& c : cases) {
    boxes_.shown.clear();
    // An accepted case leaves its own value behind, so settings and timer go back to 125 before
    // each entry. Otherwise a refused entry could not be checked for leaving them alone.
    CurrentSettings().multicast_timer = 125;
    CurrentSettings().multicast_timer_flag = 1;
    window_.SetTimer(kIgmpReportTimer, 125000);
    EXPECT_EQ(Enter(c.text), c.accepted) << c.text;
    if (c.accepted) {
      EXPECT_TRUE(boxes_.shown.empty()) << c.text;
      EXPECT_EQ(CurrentSettings().multicast_timer, c.timer) << c.text;
      EXPECT_EQ(CurrentSettings().multicast_timer_flag, 1) << c.text;
      EXPECT_EQ(window_.TimerPeriod(kIgmpReportTimer), c.timer * 1000) << c.text;
    } else {
      ASSERT_EQ(boxes_.shown.size(), 1u) << c.text;
      EXPECT_EQ(boxes_.shown[0].text, "Value of Group Interval must between 120~1225\n ");
      EXPECT_EQ(boxes_.shown[0].caption, "Error");
      EXPECT_EQ(boxes_.shown[0].icon, BoxIcon::Error);
      // Nothing changes: not the settings, not the timer.
      EXPECT_EQ(CurrentSettings().multicast_timer, 125) << c.text;
      EXPECT_EQ(window_.TimerPeriod(kIgmpReportTimer), 125000) << c.text;
    }
  }
}

TEST_F(GroupIntervalDialog, EmptyBoxSwitchesTheReportsOffAcrossARestart) {
  // An empty box counts as 0: the dialog closes without an error, the flag is cleared and the
  // timer stops.
  ASSERT_TRUE(Enter(""));
  EXPECT_TRUE(boxes_.shown.empty());
  EXPECT_EQ(CurrentSettings().multicast_timer, 0);
  EXPECT_EQ(CurrentSettings().multicast_timer_flag, 0);
  EXPECT_FALSE(window_.IsTimerRunning(kIgmpReportTimer));
  EXPECT_EQ(Shown(), "0");

  // Spoils the values in memory, so the zeros seen after loading can only have come from the file.
  CurrentSettings().multicast_timer = 77;
  CurrentSettings().multicast_timer_flag = 1;
  ASSERT_EQ(LoadSettings(), 0);
  EXPECT_EQ(CurrentSettings().multicast_timer, 0);
  EXPECT_EQ(CurrentSettings().multicast_timer_flag, 0);
  EXPECT_EQ(Shown(), "0");
}

TEST_F(GroupIntervalDialog, LeadingZeroIsStoredAsTypedAndReadBackAsTheNumber) {
  ASSERT_TRUE(Enter("0120"));
  EXPECT_EQ(CurrentSettings().multicast_timer, 120);
  CurrentSettings().multicast_timer = 0;
  CurrentSettings().multicast_timer_flag = 0;
  ASSERT_EQ(LoadSettings(), 0);
  EXPECT_EQ(CurrentSettings().multicast_timer, 120);
  EXPECT_EQ(CurrentSettings().multicast_timer_flag, 1);
  // A neighbouring key keeps its value of 15 when the file is rewritten.
  EXPECT_EQ(CurrentSettings().refresh_time.load(), 15);

  // The file holds the text with its width.
  std::ifstream in(dir_ / "cfg" / "define.ecf", std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  ASSERT_GE(bytes.size(), 4u);
  // The last two bytes are left out of the deciphered text. The size check above keeps this
  // subtraction within the buffer, and Decipher then works in place.
  std::vector<uint8_t> text(bytes.begin(), bytes.end() - 2);
  Decipher(text);
  std::string plain(text.begin(), text.end());
  EXPECT_NE(plain.find("strlen_multi_timer=4"), std::string::npos) << plain;
  EXPECT_NE(plain.find("multicast_timer=0120"), std::string::npos) << plain;
}

TEST_F(GroupIntervalDialog, CancelChangesNothing) {
  host_.script = [](CDialog& d) {
    d.TypeText(kIdGroupTimerValue, "600");
    d.Click(kIdCancelButton);
  };
  OpenGroupInterval();
  EXPECT_EQ(CurrentSettings().multicast_timer, 125);
  EXPECT_EQ(window_.TimerPeriod(kIgmpReportTimer), 125000);
  // Loading again shows that the file, and not just the memory, still holds 125.
  ASSERT_EQ(LoadSettings(), 0);
  EXPECT_EQ(CurrentSettings().multicast_timer, 125);
}

}  // namespace
}  // namespace quorix::test
