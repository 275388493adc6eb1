// The main window's start-up, exits and window procedure, run headless.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/about_dlg.h"
#include "app/application.h"
#include "app/help.h"
#include "app/list_commands.h"
#include "app/main_window_dlg.h"
#include "devices/device_tables.h"
#include "devices/list_text.h"
#include "devices/monitor_file.h"
#include "devices/reply_handler.h"
#include "net/event_slots.h"
#include "platform/exe_path.h"
#include "platform/file_dialog.h"
#include "platform/message_box.h"
#include "res/about_box.h"
#include "res/main_window.h"
#include "settings/define_ecf.h"
#include "settings/settings.h"
#include "support/recording_desktop_host.h"
#include "support/recording_file_dialog_host.h"
#include "support/recording_launcher.h"
#include "support/recording_message_box_host.h"
#include "support/recording_transport.h"
#include "unit/devices/devices_fixture.h"

namespace quorix {
namespace {

// Logs the calls by name instead of carrying them out, so a test can check which services a step
// asks for and in what order. As no poll worker runs, the tests can read the recorders from their
// own thread.
class RecordingServices : public MainServices {
 public:
  void StartInterfaceWatcher() override { calls.push_back("StartInterfaceWatcher"); }
  void StartPollWorker() override { calls.push_back("StartPollWorker"); }
  void CloseAll() override { calls.push_back("CloseAll"); }
  void EndSocketsUse() override { calls.push_back("EndSocketsUse"); }

  std::vector<std::string> calls;
};

// The settings a test may vary. Left alone they give the group option on, a report timer of 125 s
// and a refresh time of 15 s.
struct EcfOptions {
  int groupOption = 1;
  int timerFlag = 1;
  int timer = 125;
  int refresh = 15;
};

// Builds the plain text of define.ecf. The length of each time goes before its digits and is taken
// from the same string, so the two cannot disagree: 125 gives strlen_multi_timer=3, 15 gives
// refresh_time_len=2, and a timer of 0 still has length 1. The text ends without a line break.
std::string Plain(const EcfOptions& o) {
  const std::string timer = std::to_string(o.timer), refresh = std::to_string(o.refresh);
  return "protocol_id=7A3E51C4\r\nbase_port=4E20\r\nmulticast_group=239.255.100.101\r\n"
         "multicast_interface_on_off=" +
         std::to_string(o.groupOption) + "\r\nmulticast_timer_flag=" + std::to_string(o.timerFlag) +
         "\r\nstrlen_multi_timer=" + std::to_string(timer.size()) + "\r\nmulticast_timer=" + timer +
         "\r\nrefresh_time_len=" + std::to_string(refresh.size()) + "\r\nrefresh_time=" + refresh;
}

// Gives each test a program folder of its own with an empty cfg in it, and recorders in place of
// boxes, services and network. The recorders are members, so they are installed before SetUp runs
// and outlive a dialog made in a test body or in a derived fixture.
class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorix-app-XXXXXX").string();
    // mkdtemp writes the final name over the XXXXXX in place, so it needs the string's own buffer,
    // and root_ can be set only afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    std::filesystem::create_directories(root_ / "cfg");
    // The settings folder is looked for beside the executable, so this makes root_/cfg the one in
    // use. No program file is created at that path.
    SetExecutablePathOverride((root_ / "quorix").string());
  }
  void TearDown() override {
    SetExecutablePathOverride("");
    // The error code overload keeps a failed clean-up from throwing out of TearDown.
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  // Replaces the whole file, so a loop can write a new one for each case. It has to run before
  // InitDialog, which takes the settings from it.
  void WriteEcf(const EcfOptions& o) {
    std::vector<uint8_t> bytes = BuildDefineEcf(Plain(o), "\r\n");
    std::ofstream out(root_ / "cfg" / "define.ecf", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }

  // Reads up to the list's own column count, so a column too many fails a comparison just as a
  // missing one does.
  std::vector<std::string> Titles(const CListCtrl& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.GetColumnCount(); ++i) out.push_back(list.Column(i).title);
    return out;
  }

  std::filesystem::path root_;
  RecordingMessageBoxHost boxes_;
  RecordingServices services_;
  test::RecordingTransport net_;
};

const std::vector<std::string> kDiscoveryTitles = {
    "MAC Address", "IP Address", "Protocol Version", "Product Name", "System Name",
    "IP Mode",     "Location",   "Subnet Mask",      "Gateway"};
// A state column leads here, and the IP address comes before the MAC address, so column numbers of
// the Discovery List do not fit this one.
const std::vector<std::string> kMonitorTitles = {
    "S",           "IP Address", "MAC Address", "Protocol Version", "Product Name",
    "System Name", "IP Mode",    "Location",    "Subnet Mask",      "Gateway"};

TEST_F(MainWindowTest, StartsWithTitleListsTimersAndNetworkInOrder) {
  WriteEcf({});
  CTarnwellDlg dlg(&services_);
  dlg.InitDialog();

  EXPECT_TRUE(boxes_.shown.empty());
  EXPECT_EQ(dlg.GetWindowText(), "Quorix Management Utility");
  // Comparing the whole vector fixes the order and also rules out a further call.
  EXPECT_EQ(services_.calls,
            (std::vector<std::string>{"StartInterfaceWatcher", "StartPollWorker"}));
  EXPECT_EQ(net_.notifyWindow, &dlg);
  // Compared by address: the shared parts must name this very dialog and its own list, not those
  // of a window made earlier.
  EXPECT_EQ(MainWindowParts().window, &dlg);
  EXPECT_EQ(MainWindowParts().discoveryList, &dlg.DiscoveryList());

  // Liveness every 15 s whatever the refresh time; the report every 125 s.
  EXPECT_EQ(dlg.TimerPeriod(1), 15000);
  // The file gives seconds and the timer takes milliseconds, so 125 becomes 125000.
  EXPECT_EQ(dlg.TimerPeriod(3), 125000);
  EXPECT_FALSE(dlg.IsWindowEnabled(kIdDhcpRefreshButton));
  EXPECT_TRUE(dlg.IsWindowEnabled(kIdDiscoverButton));

  for (CReportCtrl* list : {&dlg.DiscoveryList(), &dlg.MonitorList()}) {
    EXPECT_EQ(list->GetExtendedStyle(),
              uint32_t{kExGridLines | kExFullRowSelect | kExSubItemImages | kExLabelTip});
    EXPECT_EQ(list->GetItemCount(), 0);
  }
  EXPECT_EQ(dlg.DiscoveryList().Column(0).width, 115);
  EXPECT_EQ(dlg.DiscoveryList().Column(0).format, kFormatCenter);
  EXPECT_EQ(dlg.MonitorList().Column(0).width, 20);
  EXPECT_EQ(dlg.MonitorList().Column(1).width, 95);
  EXPECT_EQ(dlg.MonitorList().ImageList(), (std::vector<int>{186, 188}));

  // The IGMP v1 report for 239.255.100.101 goes out on timer 3.
  dlg.FireTimer(3);
  ASSERT_EQ(net_.igmpReports.size(), 1u);
  // 0x12 is version 1 in the high four bits and type 2, a membership report, in the low four.
  // Bytes 4 to 7 hold the group address in network order, so 239 comes first. The checksum in
  // bytes 2 and 3 is not compared.
  EXPECT_EQ(net_.igmpReports[0][0], 0x12);
  EXPECT_EQ(std::vector<uint8_t>(net_.igmpReports[0].begin() + 4, net_.igmpReports[0].end()),
            (std::vector<uint8_t>{239, 255, 100, 101}));
}

TEST_F(MainWindowTest, GroupIntervalColumnsAndMenuItemFollowTheOption) {
  // Each pass makes a new dialog, because columns and menu are built at start-up. The extra column
  // goes last in both lists, which leaves the numbers of the other columns the same with either
  // value.
  for (int option : {0, 1}) {
    SCOPED_TRACE(option);
    WriteEcf({.groupOption = option});
    CTarnwellDlg dlg(&services_);
    dlg.InitDialog();
    std::vector<std::string> discovery = kDiscoveryTitles, monitor = kMonitorTitles;
    if (option == 1) {
      discovery.push_back("Group Interval");
      monitor.push_back("Group Interval");
    }
    EXPECT_EQ(Titles(dlg.DiscoveryList()), discovery);
    EXPECT_EQ(Titles(dlg.MonitorList()), monitor);
    EXPECT_EQ(dlg.GetMenu()->Contains(kCmdGroupInterval), option == 1);
    // These two items do not depend on the option, so an empty menu cannot pass the check for 0.
    EXPECT_TRUE(dlg.GetMenu()->Contains(kCmdRefresh15));
    EXPECT_TRUE(dlg.GetMenu()->Contains(kCmdAbout));
  }
}

TEST_F(MainWindowTest, RefreshTimeChecksItsMenuItemOnly) {
  const std::vector<int> items = {kCmdRefresh15, kCmdRefresh30, kCmdRefresh60, kCmdRefresh120,
                                  kCmdRefresh300};
  const struct {
    int seconds;
    int checked;  // 0: none
  } cases[] = {{15, kCmdRefresh15},   {30, kCmdRefresh30},   {60, kCmdRefresh60},
               {120, kCmdRefresh120}, {300, kCmdRefresh300}, {45, 0}};
  // Start-up checks the item whose period equals the file's refresh time. For 45 there is none:
  // checked is then 0, which matches no item's id, so all five must be unchecked. Testing all five
  // also catches a second check mark.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    WriteEcf({.refresh = c.seconds});
    CTarnwellDlg dlg(&services_);
    dlg.InitDialog();
    for (int item : items) EXPECT_EQ(dlg.GetMenu()->IsChecked(item), item == c.checked) << item;
  }
}

TEST_F(MainWindowTest, SettingsFailureIsReportedAndStartUpGoesOn) {
  // No define.ecf at all.
  CTarnwellDlg dlg(&services_);
  dlg.InitDialog();
  ASSERT_FALSE(boxes_.shown.empty());
  // Just the last box is examined, so boxes shown earlier in the same start-up do not matter. The
  // assertion before it is needed because back() on an empty vector is undefined.
  const BoxRequest& box = boxes_.shown.back();
  EXPECT_EQ(box.text, "It will cause the application fail\n ");
  EXPECT_EQ(box.caption, "Error");
  EXPECT_EQ(box.icon, BoxIcon::Error);
  EXPECT_EQ(box.owner, &dlg);
  // Both services were started in spite of the failure, and the liveness timer runs, so the window
  // works on without its settings file.
  EXPECT_EQ(services_.calls.size(), 2u);
  EXPECT_TRUE(dlg.IsTimerRunning(1));
}

TEST_F(MainWindowTest, ReportTimerOffWhenTheFlagIsOffOrThePeriodIsZero) {
  // Timer 3 needs the flag set and a period other than zero. The first case keeps the period at
  // 125 and clears the flag, the second keeps the flag and clears the period, so each condition is
  // tested by itself.
  for (EcfOptions o : {EcfOptions{.timerFlag = 0}, EcfOptions{.timerFlag = 1, .timer = 0}}) {
    WriteEcf(o);
    CTarnwellDlg dlg(&services_);
    dlg.InitDialog();
    EXPECT_FALSE(dlg.IsTimerRunning(3));
  }
}

// A true result means the key is used up before the dialog sees it, while Space is let through to
// the controls. The commands are sent as well, since they can arrive without a key press and must
// not end the window either.
TEST_F(MainWindowTest, EnterAndEscapeDoNothing) {
  WriteEcf({});
  CTarnwellDlg dlg(&services_);
  dlg.InitDialog();
  EXPECT_TRUE(dlg.PreTranslateKey(kKeyReturn, false));
  EXPECT_TRUE(dlg.PreTranslateKey(kKeyEscape, false));
  EXPECT_FALSE(dlg.PreTranslateKey(kKeySpace, false));
  // What Enter and Escape would send to a dialog.
  dlg.MenuCommand(kIdOkButton);
  dlg.MenuCommand(kIdCancelButton);
  EXPECT_FALSE(dlg.IsEnded());
}

// The result and the service call together tell the exits apart: the Exit button alone ends with
// the OK id, and the close box alone calls CloseAll. The Monitor List stays empty here; the
// question about saving it has its own test.
TEST_F(MainWindowTest, ThreeWaysOut) {
  WriteEcf({});
  struct Case {
    const char* name;
    std::function<void(CTarnwellDlg&)> act;
    int result;
    std::string call;
  } cases[] = {
      {"Exit button", [](CTarnwellDlg& d) { d.Click(kIdExitButton); }, kIdOkButton,
       "EndSocketsUse"},
      {"Exit menu", [](CTarnwellDlg& d) { d.MenuCommand(kCmdExit); }, kIdCancelButton,
       "EndSocketsUse"},
      {"close box", [](CTarnwellDlg& d) { d.Close(); }, kIdCancelButton, "CloseAll"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingServices services;
    CTarnwellDlg dlg(&services);
    dlg.InitDialog();
    // Drops the two start-up calls, so the comparison below sees what the exit itself asked for.
    services.calls.clear();
    c.act(dlg);
    EXPECT_TRUE(dlg.IsEnded());
    EXPECT_EQ(dlg.Result(), c.result);
    EXPECT_EQ(services.calls, std::vector<std::string>{c.call});
  }
}

// Runs a script inside the main window's modal run, as a user would act.
class ScriptedModalHost : public DialogHost {
 public:
  // Members are initialised in the order of their declaration, script_ before previous_, so the
  // host is installed only once it has a script to run.
  explicit ScriptedModalHost(std::function<void(CDialog&)> script)
      : script_(std::move(script)), previous_(SetDialogHost(this)) {}
  ~ScriptedModalHost() override { SetDialogHost(previous_); }
  // Plays a whole modal run in one call, with no event loop. A dialog the script leaves open is
  // ended with the Cancel id, so that Result has a value. EndDialog is called directly there, not
  // through the window's close box.
  int RunModal(CDialog& dialog) override {
    dialog.InitDialog();
    script_(dialog);
    if (!dialog.IsEnded()) dialog.EndDialog(kIdCancelButton);
    return dialog.Result();
  }
  void ShowModeless(CDialog& dialog) override { dialog.InitDialog(); }

 private:
  std::function<void(CDialog&)> script_;
  DialogHost* previous_;
};

// Runs the program's start through CTarnwellApp instead of making the dialog itself. The
// configuration home is moved into the temporary folder, which keeps the tests away from the
// settings of whoever runs them.
class ProgramStartTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    const char* xdg = getenv("XDG_CONFIG_HOME");
    // Copied before setenv, which may invalidate the pointer getenv gave. An empty optional
    // records that the variable was not set, so TearDown removes it instead of leaving it set to
    // empty text.
    if (xdg) savedXdg_ = xdg;
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    WriteEcf({});
    // One monitored switch, so that a save has a record to write.
    std::ofstream(root_ / "cfg" / "monitor.cfg", std::ios::binary)
        << std::string(kRecordBytes, '\0');
  }
  void TearDown() override {
    if (savedXdg_) {
      setenv("XDG_CONFIG_HOME", savedXdg_->c_str(), 1);
    } else {
      unsetenv("XDG_CONFIG_HOME");
    }
    MainWindowTest::TearDown();
  }
  // Creates a small file and moves both its access and modification times back by age, so that
  // start-up takes it for an old one. A failed assertion in here leaves this helper only; the
  // calling test goes on.
  void Plant(const std::string& name, std::chrono::seconds age) {
    const std::filesystem::path p = root_ / "cfg" / name;
    std::ofstream(p) << "partial";
    timespec times[2] = {};
    times[0].tv_sec = times[1].tv_sec = time(nullptr) - age.count();
    ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
  }

  std::optional<std::string> savedXdg_;
};

// Three of the temporaries are 120 s old and must go; the fourth is 5 s old and must stay, as it
// could belong to a save still running. The age limit lies somewhere between the two and is not
// pinned down more closely.
TEST_F(ProgramStartTest, StaleSaveTemporariesAreRemovedAtStart) {
  Plant(".monitor.cfg.k3Xq9Z.tmp", std::chrono::seconds(120));
  Plant(".define.ecf.Pw02mB.tmp", std::chrono::seconds(120));
  Plant(".window.ini.a1B2c3.tmp", std::chrono::seconds(120));
  Plant(".monitor.cfg.fresh1.tmp", std::chrono::seconds(5));
  // The user's own copies, whatever their names and age.
  Plant("monitor.cfg.backup", std::chrono::seconds(120));
  Plant("monitor.cfg.k3Xq9Z", std::chrono::seconds(120));
  std::vector<std::string> seen;
  // The folder is listed while the window is open, which proves that the clean-up belongs to the
  // start. A listing after InitInstance could not tell it from one done on the way out.
  ScriptedModalHost host([&](CDialog&) {
    for (const auto& e : std::filesystem::directory_iterator(root_ / "cfg"))
      seen.push_back(e.path().filename().string());
  });
  CTarnwellApp app;
  EXPECT_FALSE(app.InitInstance(&services_));
  // A directory iterator promises no order. After sorting, the name with the leading dot comes
  // first.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{".monitor.cfg.fresh1.tmp", "define.ecf", "monitor.cfg",
                                            "monitor.cfg.backup", "monitor.cfg.k3Xq9Z"}));
}

TEST_F(ProgramStartTest, ARefusedSettingsFolderIsSaidAndTheWindowNeverOpens) {
  // Installed elsewhere: no folder beside the program, and a configuration home
  // that names a file.
  std::filesystem::remove_all(root_ / "cfg");
  // A plain file stands where a folder is needed, so creating quorix/cfg below it fails with the
  // "Not a directory" error the box repeats. Unlike withdrawn permissions, this also stops a test
  // run as root.
  std::ofstream(root_ / "a-file") << "";
  setenv("XDG_CONFIG_HOME", (root_ / "a-file").c_str(), 1);
  bool opened = false;
  ScriptedModalHost host([&](CDialog&) { opened = true; });
  CTarnwellApp app;
  EXPECT_FALSE(app.InitInstance(&services_));
  EXPECT_FALSE(opened);
  // The folder is settled before any service starts, so a refused start has nothing to stop again.
  EXPECT_TRUE(services_.calls.empty());
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text, "Cannot use the settings folder " +
                                      (root_ / "a-file" / "quorix" / "cfg").string() +
                                      ": Not a directory.\nThe program ends.");
  EXPECT_EQ(boxes_.shown[0].caption, "Error");
  EXPECT_EQ(boxes_.shown[0].icon, BoxIcon::Error);
  // A refused start must not make a folder beside the program as a way out.
  EXPECT_FALSE(std::filesystem::exists(root_ / "cfg"));
}

// Under a file-size limit a write past it raises SIGXFSZ, whose default ends
// the program; the saves must fail and say so instead, as for a full disk.
TEST_F(ProgramStartTest, SavesUnderAFileSizeLimitFailWithTheirMessages) {
  auto run = [this] {
    signal(SIGXFSZ, SIG_DFL);
    std::vector<std::string> texts;
    ScriptedModalHost host([&](CDialog& dlg) {
      rlimit tiny{};
      getrlimit(RLIMIT_FSIZE, &tiny);
      tiny.rlim_cur = 16;
      setrlimit(RLIMIT_FSIZE, &tiny);
      boxes_.shown.clear();
      int monitor = SaveMonitorFile();
      int setting = SaveSetting(kSetRefreshTime, "30", &dlg);
      for (const BoxRequest& b : boxes_.shown) texts.push_back(b.text);
      if (monitor != -1 || setting != -1) _exit(2);
    });
    CTarnwellApp app;
    app.InitInstance(&services_);
    const std::vector<std::string> expected = {
        std::string(kMonitorSaveFail) + ": " + (root_ / "cfg" / "monitor.cfg").string(),
        "ECF File created fail"};
    _exit(texts == expected ? 0 : 3);
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
  // Nothing of the failed saves is left behind.
  std::set<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(root_ / "cfg"))
    left.insert(e.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"define.ecf", "monitor.cfg"}));
}

// A message has to fall in the event range, not be a TFTP number and carry a read event before a
// datagram is taken. One datagram is queued at the start and serves all the attempts, while asked
// and queued show how far each message got.
TEST_F(MainWindowTest, SocketEventsReachReplyReceptionExceptTftpOnes) {
  WriteEcf({});
  CTarnwellDlg dlg(&services_);
  dlg.InitDialog();
  constexpr int kReplySocket = 7;
  // Replies need this entry, as the recorder by itself finds a socket for TFTP messages only.
  net_.socketForMessage[33275] = kReplySocket;
  net_.Queue(test::Switch(5).Bytes(), test::Ip(5), kReplySocket);
  // Reads the queue without the mutex, which works because the recorded services start no worker
  // thread.
  auto queued = [&] { return net_.queued[kReplySocket].size(); };

  // The TFTP number of slot 0 and a non-read event leave the datagram queued.
  dlg.SendMessage(33276, kReplySocket, kFdRead);
  EXPECT_TRUE(net_.asked.empty());
  dlg.SendMessage(33275, kReplySocket, 0x20);
  EXPECT_EQ(queued(), 1u);
  EXPECT_EQ(dlg.DiscoveryList().GetItemCount(), 0);

  // The reply message of slot 0: read, shown, and the socket watched again.
  dlg.SendMessage(33275, kReplySocket, kFdRead);
  EXPECT_EQ(queued(), 0u);
  ASSERT_EQ(dlg.DiscoveryList().GetItemCount(), 1);
  EXPECT_EQ(dlg.DiscoveryList().GetItemText(0, 0), test::MacText(5));
  EXPECT_EQ(dlg.DiscoveryList().GetItemText(0, 1), test::IpText(5));
  // One entry only, so the messages ignored above did not have the socket watched again.
  EXPECT_EQ(net_.rearmed, std::vector<int>{kReplySocket});
  EXPECT_EQ(net_.asked.back(), 33275);

  // Outside the event range nothing is looked up.
  net_.asked.clear();
  dlg.SendMessage(33272, 0, kFdRead);
  dlg.SendMessage(33369, 0, kFdRead);
  EXPECT_TRUE(net_.asked.empty());
}

TEST_F(MainWindowTest, SizeTheUserGaveIsKeptFromOneRunToTheNext) {
  WriteEcf({});
  const auto kept = root_ / "cfg" / "window.ini";
  {
    // A window left at its template's size writes nothing.
    CTarnwellDlg dlg(&services_);
    dlg.InitDialog();
    // A width of 0 means that neither the user nor a kept file has given the window a size yet.
    EXPECT_EQ(dlg.ClientWidth(), 0);
    dlg.Close();
    EXPECT_FALSE(std::filesystem::exists(kept));
  }
  const std::function<void(CTarnwellDlg&)> exits[] = {
      [](CTarnwellDlg& d) { d.Click(kIdExitButton); },
      [](CTarnwellDlg& d) { d.MenuCommand(kCmdExit); },
      [](CTarnwellDlg& d) { d.Close(); },
  };
  int width = 900;
  for (const auto& exit : exits) {
    {
      CTarnwellDlg dlg(&services_);
      dlg.InitDialog();
      // The width grows with each exit, 901, 902, then 903, so a size left over from the exit
      // before cannot pass for a new one.
      dlg.UserResized(++width, 500);
      exit(dlg);
    }
    // The first dialog's block has ended, so the two main windows are never alive together.
    CTarnwellDlg next(&services_);
    next.InitDialog();
    EXPECT_EQ(next.ClientWidth(), width);
    EXPECT_EQ(next.ClientHeight(), 500);
  }
}

// Starts with two switches in the Discovery List and one in the Monitor List. The replies of
// switches 1, 2 and 3 fill rows 0 to 2, then row 2 is selected and moved. The tests below count on
// these numbers and on row 1 being the DHCP switch.
class MainWindowListsTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    WriteEcf({});
    dlg_.InitDialog();
    for (int n : {1, 2, 3}) {
      test::Reply r = test::Switch(n);
      // All three switches get the same revision, so a difference between rows 0 and 1 comes from
      // the IP mode.
      r.revision = 3;
      if (n == 2) r.IpMode(kIpDhcp);
      HandleReply(r.Bytes(), test::Ip(n));
    }
    dlg_.DiscoveryList().UserSelect({2});
    dlg_.Click(kIdAddToMonitorButton);
  }
  // Reads the items for the selection at the time of the call, so a test selects its rows first.
  std::vector<std::string> Offered(int listId) {
    std::vector<std::string> texts;
    for (const ContextItem& item : dlg_.ContextMenuItems(listId)) texts.push_back(item.text);
    return texts;
  }
  // Belongs to the derived fixture, so it is built after the recorders and destroyed before them.
  // InitDialog waits for SetUp because define.ecf does not exist yet when this is constructed.
  CTarnwellDlg dlg_{&services_};
};

// A Monitor List that differs from monitor.cfg is not lost without a word:
// each way out asks, Yes saves and ends, No ends, Cancel stays, and a save
// that fails keeps the window open; a list that is its file asks nothing.
TEST_F(MainWindowTest, WaysOutAskToSaveAChangedMonitorList) {
  WriteEcf({});
  const auto file = root_ / "cfg" / "monitor.cfg";
  const auto close = [](CTarnwellDlg& d) { d.Close(); };
  // answer is what the question gets; ends and saved are what must follow from it. fileIsAFolder
  // puts a directory in the place of monitor.cfg, so that the save fails whatever rights the test
  // runs with.
  struct Case {
    const char* name;
    std::function<void(CTarnwellDlg&)> exit;
    int answer;
    bool ends;
    bool saved;
    bool fileIsAFolder = false;
  } cases[] = {
      {"close box, Yes", close, kIdYes, true, true},
      {"close box, No", close, kIdNo, true, false},
      {"close box, Cancel", close, kIdCancel, false, false},
      {"Exit button, Yes", [](CTarnwellDlg& d) { d.Click(kIdExitButton); }, kIdYes, true, true},
      {"Exit button, Cancel", [](CTarnwellDlg& d) { d.Click(kIdExitButton); }, kIdCancel, false,
       false},
      {"Exit menu (Ctrl+Q), Cancel", [](CTarnwellDlg& d) { d.MenuCommand(kCmdExit); }, kIdCancel,
       false, false},
      {"close box, Yes, the save fails", close, kIdYes, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A file saved by an earlier Yes case would otherwise be the next dialog's starting list, and
    // adding the switch might no longer be a change.
    std::filesystem::remove_all(file);
    RecordingServices services;
    CTarnwellDlg dlg(&services);
    dlg.InitDialog();
    CurrentSettings().protocolId = test::kProtocolId;
    HandleReply(test::Switch(1).Bytes(), test::Ip(1));
    dlg.DiscoveryList().UserSelect({0});
    dlg.Click(kIdAddToMonitorButton);
    ASSERT_EQ(dlg.MonitorList().GetItemCount(), 1);
    // Taken before the exit, as the bytes the file must hold if the answer saves.
    const std::vector<uint8_t> listed = MonitorFileBytes();
    // Made after InitDialog, so start-up does not meet the folder and just the save runs into it.
    if (c.fileIsAFolder) std::filesystem::create_directory(file);
    boxes_.shown.clear();
    services.calls.clear();
    boxes_.answers = {c.answer};
    c.exit(dlg);
    ASSERT_GE(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].text, "Save changes to the Monitor List?");
    EXPECT_EQ(boxes_.shown[0].caption, "Quorix Management Utility");
    EXPECT_EQ(boxes_.shown[0].buttons, BoxButtons::YesNoCancel);
    EXPECT_EQ(boxes_.shown[0].owner, &dlg);
    // A failed save adds a second box after the question. rfind from position 0 tests for a
    // prefix, since the file's path follows the fixed text.
    if (c.fileIsAFolder)
      EXPECT_EQ(boxes_.shown.back().text.rfind(kMonitorSaveFail, 0), 0u);
    else
      EXPECT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(dlg.IsEnded(), c.ends);
    // A window that stays open still needs its services, so a cancelled exit or a failed save must
    // not have closed them.
    EXPECT_EQ(services.calls.empty(), !c.ends);
    EXPECT_EQ(std::filesystem::is_regular_file(file), c.saved);
    if (c.saved) {
      std::ifstream in(file, std::ios::binary);
      EXPECT_EQ(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}), listed);
      // What was saved is the list: the next way out asks nothing.
      CTarnwellDlg next(&services);
      next.InitDialog();
      boxes_.shown.clear();
      next.Close();
      EXPECT_TRUE(boxes_.shown.empty());
      EXPECT_TRUE(next.IsEnded());
    }
  }
}

// The line under the lists counts each list's switches as they come and go,
// and says when Discover had no interface to send from.
TEST_F(MainWindowListsTest, StatusLineCountsTheListsAndSaysWhenDiscoverHasNowhereToSend) {
  auto status = [&] { return dlg_.GetDlgItemText(kIdStatusLine); };
  // The singular is used for exactly one switch; zero takes the plural, as the next check shows.
  EXPECT_EQ(status(), "Discovery List: 2 switches    Monitor List: 1 switch");
  dlg_.MonitorList().UserSelect({0});
  boxes_.answers = {kIdOk};
  dlg_.Click(kIdDeleteItemButton);
  EXPECT_EQ(status(), "Discovery List: 2 switches    Monitor List: 0 switches");
  // Discover empties the Discovery List even when it has no interface to send from, so the count
  // falls from 2 to 0 along with the notice.
  net_.broadcastInterfaces = 0;
  dlg_.Click(kIdDiscoverButton);
  EXPECT_EQ(status(),
            "Discovery List: 0 switches    Monitor List: 0 switches    No network interface");
  net_.broadcastInterfaces = 1;
  dlg_.Click(kIdDiscoverButton);
  HandleReply(test::Switch(1).Bytes(), test::Ip(1));
  // The notice does not stick: once a Discover with an interface has brought a reply, the line is
  // back to the two counts.
  EXPECT_EQ(status(), "Discovery List: 1 switch    Monitor List: 0 switches");
}

// Help > "Documentation" and F1 open the installed README; without it, a box.
TEST_F(MainWindowListsTest, HelpOpensTheInstalledDocumentationOrSaysItIsMissing) {
  RecordingLauncher launcher;
  const auto readme = root_ / "README.md";
  ScopedHelpDocument doc(readme.string());
  boxes_.shown.clear();
  dlg_.MenuCommand(kCmdHelp);
  EXPECT_TRUE(launcher.launched.empty());
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text, "The documentation is not installed: " + readme.string());
  // The file appears while the window is open and the next command finds it, so its presence is
  // looked up at each use and not remembered from the first.
  std::ofstream(readme) << "# Quorix\n";
  dlg_.MenuCommand(kCmdHelp);
  ASSERT_EQ(launcher.launched.size(), 1u);
  // The path is an argument of its own and not part of a shell command line, so blanks in it would
  // need no quoting.
  EXPECT_EQ(launcher.launched[0], (std::vector<std::string>{"xdg-open", readme.string()}));
  EXPECT_EQ(boxes_.shown.size(), 1u);
  // F1 is the item's key, shown beside it.
  const MenuItem* help = dlg_.GetMenu()->Find(kCmdHelp);
  // Ends the test on a missing item, because the next line dereferences the pointer.
  ASSERT_NE(help, nullptr);
  EXPECT_EQ(help->shortcut, "F1");
}

// The menu depends on the list, on the number of rows and on the switch. Row 0 and row 1 differ by
// the DHCP item alone, and two rows together keep just the commands that can take several
// switches.
TEST_F(MainWindowListsTest, ContextMenusOfferWhatAppliesToTheSelection) {
  using V = std::vector<std::string>;
  CReportCtrl& discovery = dlg_.DiscoveryList();
  CReportCtrl& monitor = dlg_.MonitorList();
  ASSERT_EQ(discovery.GetItemCount(), 2);
  ASSERT_EQ(monitor.GetItemCount(), 1);
  discovery.UserSelect({});
  monitor.UserSelect({});
  // Without a selection the menu is empty; not even "Copy" is offered.
  EXPECT_EQ(Offered(kIdDiscoveryList), V{});
  discovery.UserSelect({0});
  EXPECT_EQ(Offered(kIdDiscoveryList), (V{"Add to Monitor List", "Configure settings",
                                          "Change password", "Upgrade firmware", "Copy"}));
  // The DHCP switch of revision 3 also takes "DHCP Refresh".
  discovery.UserSelect({1});
  EXPECT_EQ(Offered(kIdDiscoveryList),
            (V{"Add to Monitor List", "Configure settings", "Change password", "DHCP Refresh",
               "Upgrade firmware", "Copy"}));
  discovery.UserSelect({0, 1});
  EXPECT_EQ(Offered(kIdDiscoveryList), (V{"Add to Monitor List", "Copy"}));
  monitor.UserSelect({0});
  EXPECT_EQ(Offered(kIdMonitorList), (V{"Configure settings", "Change password", "Upgrade firmware",
                                        "Access web", "Copy", "Delete item"}));
  EXPECT_EQ(dlg_.ContextMenuItems(kIdMonitorList).back().shortcut, "Delete");
}

TEST_F(MainWindowListsTest, ContextCommandsRunTheButtonsOwnChecksAndBoxes) {
  CReportCtrl& monitor = dlg_.MonitorList();
  monitor.UserSelect({0});
  boxes_.shown.clear();
  // One answer is queued for two deletions. The first gets Cancel and leaves the row; the second
  // finds the queue empty, so the recorder answers OK and the row goes.
  boxes_.answers = {kIdCancel};
  dlg_.OnContextCommand(kIdMonitorList, kIdDeleteItemButton);
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text, "Are you sure to delete this item ?");
  EXPECT_EQ(boxes_.shown[0].caption, "Warning");
  EXPECT_EQ(monitor.GetItemCount(), 1);
  dlg_.OnContextCommand(kIdMonitorList, kIdDeleteItemButton);
  EXPECT_EQ(monitor.GetItemCount(), 0);

  // "Add to Monitor List" from the Discovery List's menu moves the switch.
  dlg_.DiscoveryList().UserSelect({0});
  dlg_.OnContextCommand(kIdDiscoveryList, kIdAddToMonitorButton);
  EXPECT_EQ(monitor.GetItemCount(), 1);
  EXPECT_EQ(dlg_.DiscoveryList().GetItemCount(), 1);
}

TEST_F(MainWindowListsTest, CopyPutsTheSelectedRowsOnTheClipboard) {
  RecordingDesktopHost desktop;
  dlg_.DiscoveryList().UserSelect({});
  dlg_.MenuCommand(kCmdCopyRows);
  // Without a selected row the clipboard is not written at all, not even with the headings.
  EXPECT_TRUE(desktop.clipboard.empty());
  dlg_.DiscoveryList().UserSelect({0, 1});
  dlg_.MenuCommand(kCmdCopyRows);
  dlg_.MonitorList().UserSelect({0});
  // The context command names its list, so the rows still selected in the Discovery List do not
  // get in.
  dlg_.OnContextCommand(kIdMonitorList, kCmdCopyRows);
  ASSERT_EQ(desktop.clipboard.size(), 2u);
  // Three line ends stand for the headings and the two selected rows, so the last row is ended as
  // well.
  EXPECT_EQ(std::count(desktop.clipboard[0].begin(), desktop.clipboard[0].end(), '\n'), 3);
  EXPECT_EQ(desktop.clipboard[0].substr(0, 12), "MAC Address\t");
  EXPECT_EQ(desktop.clipboard[1], SelectedRowsText(dlg_.MonitorList()));
  // Switch 3 is the one the fixture moved. The line break in front shows that its row starts with
  // the state column, after the headings.
  EXPECT_NE(desktop.clipboard[1].find("\nalive\t10.0.0.3\t"), std::string::npos);
}

TEST_F(MainWindowListsTest, ExportWritesBothListsAsCsvOrSaysItCannot) {
  RecordingFileDialogHost files;
  const std::string path = (root_ / "lists.csv").string();
  // Three exports in order: the first is cancelled, the second gets a path that can be written,
  // and the third names a folder that does not exist.
  files.answers = {std::nullopt, path, (root_ / "missing" / "lists.csv").string()};
  dlg_.MenuCommand(kCmdExportCsv);
  EXPECT_FALSE(std::filesystem::exists(path));
  dlg_.MenuCommand(kCmdExportCsv);
  std::ifstream in(path, std::ios::binary);
  const std::string bytes(std::istreambuf_iterator<char>(in), {});
  EXPECT_EQ(bytes, ListsCsv(dlg_.DiscoveryList(), dlg_.MonitorList()));
  // Four line ends fit one heading line and three switches, two from the Discovery List and one
  // from the Monitor List.
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 4);
  // The cancelled export counts too, since the recorder notes a request before it answers.
  ASSERT_EQ(files.requests.size(), 2u);
  EXPECT_EQ(files.requests[0].kind, FileDialogKind::Save);
  EXPECT_EQ(files.requests[0].initialName, "quorix-lists.csv");
  EXPECT_TRUE(files.requests[0].confirmOverwrite);

  boxes_.shown.clear();
  dlg_.MenuCommand(kCmdExportCsv);
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text,
            "The lists could not be written to " + (root_ / "missing" / "lists.csv").string());
  EXPECT_EQ(boxes_.shown[0].caption, "Error");
}

TEST_F(MainWindowListsTest, FindFiltersTheListWithASelectionElseTheDiscoveryList) {
  // Both selections are cleared first, so that Find falls back to the Discovery List. One selected
  // row in the Monitor List is then enough to send the same command there.
  dlg_.MonitorList().UserSelect({});
  dlg_.DiscoveryList().UserSelect({});
  dlg_.MenuCommand(kCmdFindInList);
  EXPECT_TRUE(dlg_.DiscoveryList().FilterShown());
  EXPECT_FALSE(dlg_.MonitorList().FilterShown());
  dlg_.MonitorList().UserSelect({0});
  dlg_.MenuCommand(kCmdFindInList);
  EXPECT_TRUE(dlg_.MonitorList().FilterShown());
}

// The title is there from construction, while the version line is read after InitDialog has filled
// the box. The version is spelled out, so a new number has to be entered here too; the notice just
// has to be non-empty, which leaves its wording free.
TEST(AboutBox, ShowsTheVersionWhateverTheResourceSays) {
  CAboutDlg about;
  EXPECT_EQ(about.GetWindowText(), "About");
  about.InitDialog();
  EXPECT_EQ(about.GetDlgItemText(kIdAboutVersion), "Quorix Management Utility Version 1.17");
  EXPECT_FALSE(about.GetDlgItemText(kIdAboutNotice).empty());
  about.Click(kIdOkButton);
  EXPECT_TRUE(about.IsEnded());
}

}  // namespace
}  // namespace quorix
