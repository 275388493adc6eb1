// The installed program run by a user who cannot write its folder: every file it
// writes goes to the user's own folder, with the same bytes, and no box comes.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/main_window_dlg.h"
#include "devices/device_tables.h"
#include "devices/liveness.h"
#include "devices/row_display.h"
#include "eventlog/event_log.h"
#include "platform/clock.h"
#include "platform/exe_path.h"
#include "platform/launcher.h"
#include "platform/message_box.h"
#include "res/main_window.h"
#include "settings/define_ecf.h"
#include "settings/settings.h"
#include "support/manual_clock.h"
#include "support/read_only_folder.h"
#include "support/recording_launcher.h"
#include "support/recording_message_box_host.h"

namespace quorix {
namespace {

namespace fs = std::filesystem;

// Runs the main window against a throwaway install tree whose program folder is read-only and
// checks where each file lands. SetUp builds that tree, points XDG_CONFIG_HOME and the executable
// path into it, and fixes the log clock; TearDown puts these process-wide settings back. Each test
// then locks the install folder, starts the dialog and drives it by menu commands and timers.
// Results are read back as raw bytes from the user's own cfg folder and, in two tests, from the
// installed one, which must stay unchanged.
const std::string kInstalledPlain =
    "protocol_id=7A3E51C4\r\nbase_port=4E20\r\nmulticast_group=239.255.100.101\r\n"
    "multicast_interface_on_off=0\r\nmulticast_timer_flag=0\r\nstrlen_multi_timer=3\r\n"
    "multicast_timer=125\r\nrefresh_time_len=2\r\nrefresh_time=15";

// A file that cannot be opened reads as an empty vector, so a missing file shows up as a mismatch
// against the expected bytes rather than as an exception.
std::vector<uint8_t> Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class PerUserFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "quorix-install-XXXXXX").string();
    // mkdtemp replaces the X characters inside pattern itself, so root_ may only be taken from it
    // after this call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::create_directories(install() / "cfg");
    // Kept as a member because the tests compare both the user's copy and the installed file with
    // these exact bytes.
    installedEcf_ = BuildDefineEcf(kInstalledPlain, "\r\n");
    std::ofstream(install() / "cfg" / "define.ecf", std::ios::binary)
        .write(reinterpret_cast<const char*>(installedEcf_.data()),
               static_cast<std::streamsize>(installedEcf_.size()));
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // The value is copied before setenv runs, since the pointer from getenv may no longer hold the
    // old text afterwards. An unset variable is kept as nullopt, so that TearDown can unset it
    // again instead of leaving it empty.
    savedXdg_ = xdg ? std::optional<std::string>(xdg) : std::nullopt;
    setenv("XDG_CONFIG_HOME", (root_ / "home" / ".config").c_str(), 1);
    SetExecutablePathOverride((install() / "quorix").string());
    // tm_year counts from 1900 and tm_mon from 0, so month 11 is December and the log line below
    // starts with 12/18/2026.
    clock_.local.tm_year = 2026 - 1900;
    clock_.local.tm_mon = 11;
    clock_.local.tm_mday = 18;
    clock_.local.tm_hour = 23;
    clock_.local.tm_min = 4;
    clock_.local.tm_sec = 5;
    previousClock_ = SetEventLogClock(&clock_);
  }
  void TearDown() override {
    // The log must let go of clock_ before the fixture that owns it is destroyed.
    SetEventLogClock(previousClock_);
    SetExecutablePathOverride("");
    if (savedXdg_)
      setenv("XDG_CONFIG_HOME", savedXdg_->c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
    // With an error_code a failed removal does not throw out of TearDown.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  fs::path install() const { return root_ / "opt" / "quorix" / "bin"; }
  fs::path own() const { return root_ / "home" / ".config" / "quorix" / "cfg"; }

  fs::path root_;
  std::vector<uint8_t> installedEcf_;
  std::optional<std::string> savedXdg_;
  ManualClock clock_;
  Clock* previousClock_ = nullptr;
};

TEST_F(PerUserFiles, StartSaveSilentSwitchAndRefreshTimeAllGoToTheUsersFolder) {
  // Lives in the test body, so it ends before TearDown removes the tree.
  test::ScopedReadOnlyFolder readOnly(install());
  ASSERT_TRUE(readOnly.ok());
  RecordingMessageBoxHost boxes;

  CTarnwellDlg dlg(nullptr);
  dlg.InitDialog();
  EXPECT_EQ(CurrentSettings().refresh_time.load(), 15);
  // Starting the dialog is enough to give the user a define.ecf with the installed bytes; nothing
  // has been saved by hand yet.
  EXPECT_EQ(Read(own() / "define.ecf"), installedEcf_);

  // A monitored switch with its password, saved with File > "Monitor save".
  DeviceRecord r{};
  std::strcpy(r.ipText, "10.0.0.7");
  std::strcpy(r.macText, "001a2b3c4d07");
  std::strcpy(r.password, "secret");
  // The same address as ipText, first part in the highest byte: 0A is 10 and 07 is 7.
  r.ipAddress = 0x0A000007;
  r.notAliveLogged = -1;
  r.groupInterval = -1;
  MonitorTable().slot[0] = r;
  ShowMonitorRow(0);
  dlg.MenuCommand(kCmdMonitorSave);
  // The expected file is the record's memory image with the password field zeroed: the password
  // stays in the table's record but must not reach the disk.
  DeviceRecord saved = r;
  std::memset(saved.password, 0, sizeof saved.password);
  const auto* raw = reinterpret_cast<const uint8_t*>(&saved);
  EXPECT_EQ(Read(own() / "monitor.cfg"), std::vector<uint8_t>(raw, raw + sizeof saved));

  // Three polls without an answer, then the liveness tick logs it.
  for (int i = 0; i < 3; ++i) NotePoll(0);
  dlg.FireTimer(kLivenessTimer);
  // Date and time come from the fixed clock, which is why the whole log can be compared byte for
  // byte.
  const std::string line = "12/18/2026 23:04:05 10.0.0.7 Not alive \r\n";
  EXPECT_EQ(Read(own() / "syslog.log"), std::vector<uint8_t>(line.begin(), line.end()));

  // Option > Refresh time > "30 secs" rewrites the user's define.ecf only.
  dlg.MenuCommand(kCmdRefresh30);
  EcfValues values;
  // Stops here on a parse failure, as the values would mean nothing.
  ASSERT_EQ(ParseDefineEcf(Read(own() / "define.ecf"), values), EcfStatus::Ok);
  EXPECT_EQ(values.refresh_time, 30);

  // Fails once for each box and prints its text, which tells more than a wrong count would.
  for (const BoxRequest& box : boxes.shown) ADD_FAILURE() << "box: " << box.text;
  EXPECT_EQ(Read(install() / "cfg" / "define.ecf"), installedEcf_);
  std::vector<std::string> installed;
  for (const auto& e : fs::directory_iterator(install() / "cfg"))
    installed.push_back(e.path().filename().string());
  // A listing of the folder also catches a stray monitor.cfg or syslog.log, which comparing
  // define.ecf alone would miss.
  EXPECT_EQ(installed, std::vector<std::string>{"define.ecf"});
}

TEST_F(PerUserFiles, OpenDataFolderShowsTheFolderInUseOrSaysWhyNot) {
  test::ScopedReadOnlyFolder readOnly(install());
  ASSERT_TRUE(readOnly.ok());
  RecordingMessageBoxHost boxes;
  RecordingLauncher launcher;
  CTarnwellDlg dlg(nullptr);
  dlg.InitDialog();

  dlg.MenuCommand(kCmdOpenDataFolder);
  ASSERT_EQ(launcher.launched.size(), 1u);
  EXPECT_EQ(launcher.launched[0], (std::vector<std::string>{"xdg-open", own().string()}));
  EXPECT_TRUE(boxes.shown.empty());

  // Calls the failure callback the launcher recorded, as if no program could show the folder. The
  // box must come from this late report, since none was there after the menu command.
  launcher.failures.at(0)();
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "The data folder could not be opened: " + own().string() +
                                     "\nNo program could show it (xdg-open, from xdg-utils, and a "
                                     "file manager are needed).");
  EXPECT_EQ(boxes.shown[0].caption, "Error");
  EXPECT_EQ(boxes.shown[0].icon, BoxIcon::Error);
  EXPECT_EQ(boxes.shown[0].owner, &dlg);
}

TEST_F(PerUserFiles, AReadOnlyOwnFolderIsSaidAndItsOwnSettingsAreUsed) {
  test::ScopedReadOnlyFolder readOnlyInstall(install());
  ASSERT_TRUE(readOnlyInstall.ok());
  // The user's folder has to exist, be writable and hold its define.ecf before readOnlyOwn locks
  // it further down.
  fs::create_directories(own());
  fs::permissions(own(), fs::perms::owner_all);
  // Replacing the last two characters works because refresh_time=15 ends the text with no line
  // break after it. The result 45 differs from the installed 15, so the value read later shows
  // which file was used.
  const std::string plain =
      std::string(kInstalledPlain).replace(kInstalledPlain.size() - 2, 2, "45");  // refresh_time=45
  const std::vector<uint8_t> ownEcf = BuildDefineEcf(plain, "\r\n");
  std::ofstream(own() / "define.ecf", std::ios::binary)
      .write(reinterpret_cast<const char*>(ownEcf.data()),
             static_cast<std::streamsize>(ownEcf.size()));
  test::ScopedReadOnlyFolder readOnlyOwn(own());
  ASSERT_TRUE(readOnlyOwn.ok());
  RecordingMessageBoxHost boxes;

  EXPECT_TRUE(SayConfigFolderProblem());
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "The settings folder " + own().string() +
                                     " is read-only: changes to the settings and the Monitor "
                                     "List cannot be saved.");
  EXPECT_EQ(boxes.shown[0].caption, "Warning");
  EXPECT_EQ(boxes.shown[0].icon, BoxIcon::Warning);

  // Drops the warning already checked, so the next counts cover only boxes raised by the dialog.
  boxes.shown.clear();
  CTarnwellDlg dlg(nullptr);
  dlg.InitDialog();
  EXPECT_EQ(CurrentSettings().refresh_time.load(), 45);
  EXPECT_TRUE(boxes.shown.empty());
  dlg.MenuCommand(kCmdMonitorSave);
  ASSERT_EQ(boxes.shown.size(), 1u);
  // rfind with position 0 is a prefix test: the path must be named, while the reason that follows
  // it is left open.
  EXPECT_EQ(boxes.shown[0].text.rfind("Monitor save fail: " + (own() / "monitor.cfg").string(), 0),
            0u)
      << boxes.shown[0].text;
  EXPECT_EQ(Read(install() / "cfg" / "define.ecf"), installedEcf_);
}

}  // namespace
}  // namespace quorix
