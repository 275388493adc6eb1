// The "Firmware Upgrade" dialog: its resource, initialisation, Browse and Start
// with its checks and the upgrade trigger on the wire.
#include <gtest/gtest.h>

#include <fstream>

#include "devices/reply_handler.h"
#include "firmware/upload_claim.h"
#include "firmware_fixture.h"
#include "protocol/mgmt.h"

namespace quorix::test {
namespace {

using namespace std::chrono_literals;

TEST(FirmwareTemplate, ResourceTable) {
  const DialogTemplate& t = FirmwareUpgradeTemplate();
  EXPECT_EQ(t.title, "Firmware Upgrade");
  EXPECT_EQ(t.fontFace, "Arial");
  EXPECT_EQ(t.fontPoints, 8);
  EXPECT_EQ(t.cx, 245);
  EXPECT_EQ(t.cy, 172);
  EXPECT_EQ(t.keys, KeyRule::ToFocusedControl);
  struct Want {
    int id;
    ControlKind kind;
    const char* text;
    uint32_t style;  // bits that must be set
    int limit;
  } wants[] = {
      {1120, ControlKind::GroupBox, "Device Information", 0, 0},
      {1121, ControlKind::GroupBox, "Upgrade Setting", 0, 0},
      {1115, ControlKind::Label, "      Device IP", 0, 0},
      {1116, ControlKind::Label, "     Device Mac", 0, 0},
      {1117, ControlKind::Label, "      Firmware Path", 0, 0},
      {1118, ControlKind::Label, "      Password", 0, 0},
      {1119, ControlKind::Label, "      Upgrade State", 0, 0},
      {1060, ControlKind::Edit, "", kStyleReadOnly, 0},
      {1061, ControlKind::Edit, "", kStyleReadOnly, 0},
      {1045, ControlKind::Edit, "", 0, 0},
      {1070, ControlKind::Edit, "", kStylePassword | kStyleMyEdit, 12},
      {1073, ControlKind::Edit, "", kStyleReadOnly, 0},
      {1074, ControlKind::DefPushButton, "Browse", 0, 0},
      {1015, ControlKind::PushButton, "Start", 0, 0},
      {2, ControlKind::PushButton, "Cancel", 0, 0},
      {kIdFwProgress, ControlKind::Label, "0", kStyleHidden, 0},
  };
  for (const Want& w : wants) {
    auto it = std::find_if(t.controls.begin(), t.controls.end(),
                           [&](const ControlTemplate& c) { return c.id == w.id; });
    ASSERT_NE(it, t.controls.end()) << w.id;
    EXPECT_EQ(it->kind, w.kind) << w.id;
    EXPECT_EQ(it->text, w.text) << w.id;
    // Only the listed bits are compared, so extra style bits pass and a style of 0 demands
    // nothing. The count of three read-only controls below closes part of that gap: it fails if,
    // say, the path field 1045 became read-only too.
    EXPECT_EQ(it->style & w.style, w.style) << w.id;
    EXPECT_EQ(it->limit, w.limit) << w.id;
    EXPECT_LE(it->rect.x + it->rect.cx, t.cx) << w.id;
    EXPECT_LE(it->rect.y + it->rect.cy, t.cy) << w.id;
  }
  EXPECT_EQ(std::count_if(t.controls.begin(), t.controls.end(),
                          [](const ControlTemplate& c) { return (c.style & kStyleReadOnly) != 0; }),
            3);
}

// Runs the dialog against files held in memory, with network, boxes and timers taken from the base
// fixture. A test puts its inputs in place, calls Open, then Start or a click, and moves time on
// with timers.Advance.
class DialogTest : public FirmwareEnv {
 protected:
  // Builds a new dialog, then destroys the one before it. The timers are told of the dialog ahead
  // of Create, so whatever initialisation starts is already watched.
  void Open(DeviceRecord r = SwitchRecord(), bool inMonitorList = false) {
    dlg = std::make_unique<Firmware_Upgrade>(r, inMonitorList, mem.Reader());
    timers.Watch(*dlg);
    dlg->Create();
  }
  void Start(const std::string& password, const std::string& path) {
    dlg->TypeText(kIdFwPassword, password);
    dlg->TypeText(kIdFwPath, path);
    dlg->Click(kIdFwStart);
  }
  // Gathers the texts and checks on the way that each box is an error box owned by the current
  // dialog, so it has to be called before another Open replaces dlg.
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> t;
    for (const BoxRequest& b : boxes.shown) {
      EXPECT_EQ(b.caption, "Error");
      EXPECT_EQ(b.icon, BoxIcon::Error);
      EXPECT_EQ(b.owner, dlg.get());
      t.push_back(b.text);
    }
    return t;
  }

  // Declared before dlg so that it is destroyed after it: the dialog is given a reader taken from
  // mem.
  MemoryFiles mem;
  std::unique_ptr<Firmware_Upgrade> dlg;
};

TEST_F(DialogTest, InitialisationShowsTheTargetAndKeepsThePath) {
  FirmwarePathKept() = "/fw/last.hex";
  Open();
  EXPECT_EQ(dlg->GetWindowText(), "Firmware Upgrade");
  EXPECT_EQ(dlg->GetDlgItemText(kIdFwDeviceIp), "192.168.1.10");
  EXPECT_EQ(dlg->GetDlgItemText(kIdFwDeviceMac), "00c0f2112233");
  EXPECT_EQ(dlg->GetDlgItemText(kIdFwPath), "/fw/last.hex");
  EXPECT_EQ(dlg->TextLimit(kIdFwPassword), 12);
  EXPECT_TRUE(dlg->IsWindowEnabled(kIdFwPassword));
  EXPECT_EQ(net.tftpWindow, dlg.get());
  EXPECT_EQ(dlg->Session().State().currentBlock, 0);
  EXPECT_EQ(dlg->Session().State().lastBlock, kNoLastBlock);
}

// In loader mode the password field is disabled, an empty password passes, and the trigger is the
// bare 40-byte header with no option behind it. The switch is not in the monitor list here, so the
// trigger goes out by broadcast and multicast.
TEST_F(DialogTest, LoaderModeTriggerHasNoPasswordOption) {
  DeviceRecord r = SwitchRecord();
  r.loaderMode = kLoaderMode;
  mem.files["/fw/a.hex"] = Pattern(10);
  Open(r);
  EXPECT_FALSE(dlg->IsWindowEnabled(kIdFwPassword));
  Start("", "/fw/a.hex");
  EXPECT_TRUE(boxes.shown.empty());
  ASSERT_EQ(net.sent.size(), 2u);
  EXPECT_EQ(net.sent[0].kind, SendKind::Broadcast);
  EXPECT_EQ(net.sent[1].kind, SendKind::Multicast);
  EXPECT_EQ(net.sent[0].bytes.size(), 40u);
}

TEST_F(DialogTest, TriggerCarriesHeaderAndPassword) {
  mem.files["/fw/a.hex"] = Pattern(10);
  // Two different bytes, so a swapped byte order would show at offsets 26 and 27.
  ResetSetSequence(0x0203);
  // With inMonitorList true, one unicast goes out in place of broadcast and multicast.
  Open(SwitchRecord(), true);
  Start("abc", "/fw/a.hex");
  ASSERT_EQ(net.sent.size(), 1u);
  const Sent& s = net.sent[0];
  EXPECT_EQ(s.kind, SendKind::Unicast);
  EXPECT_EQ(s.ip, kSwitchIp);
  // 47 bytes: the 40-byte header, then an option of 4 bytes plus three characters. Bytes not set
  // below must be zero.
  std::vector<uint8_t> want(47, 0);
  want[1] = 2;                                                 // versionMajor
  const uint8_t mac[] = {0x00, 0xc0, 0xf2, 0x11, 0x22, 0x33};  // targetMac
  std::copy(std::begin(mac), std::end(mac), want.begin() + 4);
  want[13] = 10;  // command
  want[16] = 0x12, want[17] = 0x34, want[18] = 0x56, want[19] = 0x78;
  want[26] = 0x02, want[27] = 0x03;  // setSequence
  // Option 9, then its length, 7, which counts the four bytes of type and length together with the
  // three of abc.
  const uint8_t option[] = {0, 9, 0, 7, 'a', 'b', 'c'};
  std::copy(std::begin(option), std::end(option), want.begin() + 40);
  EXPECT_EQ(s.bytes, want);
  EXPECT_EQ(dlg->GetDlgItemText(kIdFwState), "");  // shown once the wait is over
  EXPECT_EQ(FirmwarePathKept(), "/fw/a.hex");
}

TEST_F(DialogTest, PasswordIsCutToTwelveCharacters) {
  mem.files["/fw/a.hex"] = Pattern(10);
  Open();
  Start("abcdefghijklmnop", "/fw/a.hex");
  ASSERT_EQ(net.sent.size(), 2u);
  // Header 40, option head 4 and 12 characters make 56; uncut, the 16 typed ones would give 60.
  EXPECT_EQ(net.sent[0].bytes.size(), 40u + 4 + 12);
}

// All three refusals come from one open dialog, which goes on working after each. None of them may
// send a trigger or leave the wait timer running.
TEST_F(DialogTest, StartRefusals) {
  mem.files["/fw/a.hex"] = Pattern(10);
  mem.files["/fw/huge.hex"] = Pattern(10);
  Open();
  Start("", "/fw/a.hex");
  Start("abc", "/fw/missing.hex");
  Start("abc", "");
  EXPECT_EQ(BoxTexts(),
            (std::vector<std::string>{"Password must be 1-12 characters length.",
                                      "Firmware file not found", "Firmware file not found"}));
  EXPECT_TRUE(net.sent.empty());
  EXPECT_FALSE(dlg->IsTimerRunning(kTriggerWaitTimer));
}

TEST_F(DialogTest, FileTooLargeForBlockNumbersIsRefusedBeforeTheTrigger) {
  mem.files["/fw/huge.hex"] = Pattern(10);
  // The file holds 10 bytes but the reader reports this size, so no huge image is needed. The cast
  // makes the addition 64 bits wide, so it cannot wrap round in a narrower type. One byte less,
  // tried below, is accepted.
  mem.reportedSize = uint64_t{kMaxFirmwareSize} + 1;
  Open();
  Start("abc", "/fw/huge.hex");
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{kFirmwareTooLargeText}));
  EXPECT_TRUE(net.sent.empty());
  mem.reportedSize = kMaxFirmwareSize;
  boxes.shown.clear();
  Start("abc", "/fw/huge.hex");
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(net.sent.size(), 2u);
}

TEST_F(DialogTest, FolderIsNoFirmwareFile) {
  dlg = std::make_unique<Firmware_Upgrade>(SwitchRecord(), false);  // files on disk
  dlg->Create();
  std::string file = Folder() + "/img.hex";
  // The temporary stream closes at the end of the statement, so the data is on disk before Start.
  std::ofstream(file) << "data";
  Start("abc", Folder());
  Start("abc", Folder() + "/none.hex");
  EXPECT_EQ(BoxTexts(),
            (std::vector<std::string>{"Firmware file not found", "Firmware file not found"}));
  EXPECT_TRUE(net.sent.empty());
  Start("abc", file);
  EXPECT_EQ(net.sent.size(), 2u);
}

TEST_F(DialogTest, TriggerSendError) {
  mem.files["/fw/a.hex"] = Pattern(10);
  Open();
  net.failAll = true;
  Start("abc", "/fw/a.hex");
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Upgrade trigger send error"}));
  EXPECT_EQ(net.sent.size(), 1u);  // the multicast is not tried
  EXPECT_FALSE(dlg->IsTimerRunning(kTriggerWaitTimer));
}

TEST_F(DialogTest, UnansweredTriggerGivesTriggerFailAfterTwoSeconds) {
  mem.files["/fw/a.hex"] = Pattern(10);
  Open();
  Start("abc", "/fw/a.hex");
  // One millisecond short of the wait the state is still empty; at 2000 ms the text appears. The
  // 30 seconds after that show that nothing is sent again.
  timers.Advance(1999ms);
  EXPECT_EQ(dlg->GetDlgItemText(kIdFwState), "");
  timers.Advance(1ms);
  EXPECT_EQ(dlg->GetDlgItemText(kIdFwState), "Trigger fail");
  timers.Advance(30s);
  EXPECT_EQ(net.sent.size(), 2u);  // the trigger's two copies only
  EXPECT_TRUE(dlg->RunningTimers().empty());
}

TEST_F(DialogTest, LateAcknowledgementLetsTheNextStartGoOn) {
  mem.files["/fw/a.hex"] = Pattern(10);
  ResetSetSequence(5);
  Open();
  Start("abc", "/fw/a.hex");
  timers.Advance(2000ms);
  ASSERT_EQ(dlg->GetDlgItemText(kIdFwState), "Trigger fail");
  // The switch's answer (reply 11, sequence echoed) arrives after the wait.
  HeaderReply(kSwitchMac, kSwitchIp, kReplyUpgradeTrigger, 5);
  ASSERT_EQ(Pending().upgradeAccepted.load(), 1);
  net.sent.clear();
  // The flag set by the late answer is still 1 and no new answer is given here, so this Start goes
  // on because of it. After the wait comes one TFTP packet with opcode 2, a write request.
  dlg->Click(kIdFwStart);
  timers.Advance(2000ms);
  auto tftp = net.Of(SendKind::Tftp);
  ASSERT_EQ(tftp.size(), 1u);
  EXPECT_EQ(tftp[0].Opcode(), 2);
  EXPECT_EQ(dlg->GetDlgItemText(kIdFwState), "Wait....");
  EXPECT_EQ(net.tftpAttaches, 3);  // initialisation and each Start
}

// Another upload to the switch runs (a quorix-cli upgrade): Start says so and
// sends nothing. While this dialog's own upload runs, another program finds the
// switch taken, until the upload ends.
TEST_F(DialogTest, StartWhileAnotherUploadToTheSwitchRunsSaysSoAndSendsNothing) {
  mem.files["/fw/a.hex"] = Pattern(10);
  Open();
  {
    // Holds the switch until the end of this block; its destructor then frees it for the Start
    // below.
    UploadClaim command(kSwitchIp);
    ASSERT_FALSE(command.OtherUpload());
    Start("abc", "/fw/a.hex");
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{kOtherUploadText});
    EXPECT_TRUE(net.sent.empty());
    // Longer than the two-second wait, so a packet put off by the timer would show too.
    timers.Advance(3000ms);
    EXPECT_TRUE(net.sent.empty());
  }
  boxes.shown.clear();
  dlg->Click(kIdFwStart);
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(net.sent.size(), 2u);  // the trigger, by broadcast and multicast
  // The temporary claim finds the switch taken by the dialog and is gone again at the end of the
  // statement.
  EXPECT_TRUE(UploadClaim(kSwitchIp).OtherUpload());
  Pending().upgradeAccepted.store(1);
  timers.Advance(2000ms);
  EXPECT_TRUE(UploadClaim(kSwitchIp).OtherUpload());
  // The final acknowledgement ends the upload.
  net.Queue(Ack(0), kSwitchIp);
  dlg->SendMessage(kTftpMessage, 7, 1);
  // The 10-byte file fits into one TFTP data block, so the acknowledgement of block 1 is the last.
  net.Queue(Ack(1), kSwitchIp);
  dlg->SendMessage(kTftpMessage, 7, 1);
  EXPECT_FALSE(UploadClaim(kSwitchIp).OtherUpload());
  // A dialog closed during its upload lets go of the switch too.
  Open();
  Start("abc", "/fw/a.hex");
  EXPECT_TRUE(UploadClaim(kSwitchIp).OtherUpload());
  dlg->Click(kIdFwCancel);
  EXPECT_FALSE(UploadClaim(kSwitchIp).OtherUpload());
}

TEST_F(DialogTest, BrowseSetsOrEmptiesThePath) {
  FirmwarePathKept() = "/fw/old.hex";
  Open();
  // nullopt is the file dialog being cancelled. That empties both the field and the kept path
  // rather than leaving the earlier choice.
  files.answers = {std::string("/home/u/new.hex"), std::nullopt};
  dlg->Click(kIdFwBrowse);
  EXPECT_EQ(dlg->GetDlgItemText(kIdFwPath), "/home/u/new.hex");
  EXPECT_EQ(FirmwarePathKept(), "/home/u/new.hex");
  dlg->Click(kIdFwBrowse);
  EXPECT_EQ(dlg->GetDlgItemText(kIdFwPath), "");
  EXPECT_EQ(FirmwarePathKept(), "");
  ASSERT_EQ(files.requests.size(), 2u);
  const FileDialogRequest& q = files.requests[0];
  EXPECT_EQ(q.kind, FileDialogKind::Open);
  EXPECT_EQ(q.filter, "hex File (*.hex)|*.hex|All files (*)|*||");
  EXPECT_EQ(q.initialName, "*.hex");
  EXPECT_EQ(q.defaultExtension, "*.hex");
  EXPECT_TRUE(q.mustExist);
  EXPECT_TRUE(q.hideReadOnly);
  EXPECT_EQ(q.owner, dlg.get());
}

}  // namespace
}  // namespace quorix::test
