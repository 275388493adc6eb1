// One owner of the switch ports per PC, in the lab: the window (headless, with
// the real socket set, lock and relay) and quorix-cli processes beside it; a
// second window; an owner killed; a peer of another user.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <thread>

#include "devices/liveness.h"
#include "devices/row_display.h"
#include "firmware/firmware_upgrade_dialog.h"
#include "firmware/upload_claim.h"
#include "lab/cli/cli_process.h"
#include "lab/cli/http_client.h"
#include "lab/cli/lab_faces.h"
#include "lab/devices/lab_app.h"
#include "net/owner_lock.h"
#include "net/owner_place.h"
#include "net/relay_message.h"
#include "platform/file_io.h"
#include "res/main_window.h"
#include "settings/define_ecf.h"
#include "settings/settings.h"

namespace quorix::lab {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> SixteenAddresses() {
  std::vector<std::string> out;
  for (int i = 1; i <= 16; ++i) out.push_back("10.77.3." + std::to_string(i));
  return out;
}

// The window owns the ports while poll, discover, set and upgrade run one after the other through
// it. Rows and the box count are taken before the first command and compared after the last, so
// any trace a command leaves in the window shows.
TEST(OwnerLab, CommandsBesideTheWindowGetTheirAnswersAndLeaveTheWindowAsItWas) {
  Simulator watched("sw1", {"--count", "16", "--first-ip", "10.77.3.1", "--prefix", "16",
                            "--add-addresses", "eth0", "--quiet"});
  Simulator other("sw2", {"--count", "1", "--first-ip", "10.77.2.1", "--prefix", "16",
                          "--add-addresses", "eth0", "--set", "password=secret", "--set",
                          "wait-a=1", "--set", "wait-b=1", "--quiet"});
  ASSERT_TRUE(watched.running() && other.running());
  LabApp app;
  app.DiscoverAndWait(milliseconds(2000));
  ASSERT_EQ(app.discovery().GetItemCount(), 17);
  for (int i = 0; i < 17; ++i) {
    // Selects the sixteen switches in 10.77.3.x and leaves out 10.77.2.1. Set and upgrade then go
    // to a switch the window has discovered but does not monitor.
    const bool monitored = app.discovery().GetItemText(i, 1).rfind("10.77.3.", 0) == 0;
    app.discovery().SetItemState(i, monitored ? int{kStateSelected} : 0, kStateSelected);
  }
  app.window().Click(kIdAddToMonitorButton);
  ASSERT_EQ(app.monitor().GetItemCount(), 16);
  app.Pump(milliseconds(300));
  const auto discoveryRows = Rows(app.discovery());
  const auto monitorRows = Rows(app.monitor());
  const size_t boxes = app.BoxCount();

  std::vector<std::string> poll = {"poll", "--once"};
  for (const std::string& ip : SixteenAddresses()) poll.push_back(ip);
  for (int run = 0; run < 3; ++run) {
    CliResult r = RunBesideWindow(app, poll);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // " alive" also occurs in "not alive", so 16 here proves nothing by itself; the next check for
    // no "not alive" makes it sixteen live switches.
    EXPECT_EQ(Count(r.out, " alive"), 16) << r.out;
    EXPECT_EQ(Count(r.out, "not alive"), 0) << r.out;
  }
  CliResult discover = RunBesideWindow(app, {"discover", "--format", "csv", "--wait", "2"});
  EXPECT_EQ(discover.status, 0) << discover.err;
  // One header line and the 17 switches of both simulators.
  EXPECT_EQ(Count(discover.out, "\n"), 1 + 17) << discover.out;

  CliResult set = RunBesideWindow(
      app, {"set", "10.77.2.1", "--location", "beside the window", "--password-stdin"}, "secret\n");
  EXPECT_EQ(set.status, 0) << set.err;
  EXPECT_EQ(set.out, "Set Successful\n");

  // 71,693 bytes are 140 blocks of 512 and 13 more, so the last block is short.
  std::string image(70 * 1024 + 13, '\0');
  std::mt19937 gen(19);
  for (char& c : image) c = static_cast<char>(gen() & 0xFF);
  const std::string path = (CliWorkFolder() / "owner-fw.bin").string();
  std::ofstream(path, std::ios::binary) << image;
  CliResult upgrade = RunBesideWindow(
      app, {"upgrade", "--file", path, "10.77.2.1", "--password-stdin", "--format", "csv"},
      "secret\n");
  EXPECT_EQ(upgrade.status, 0) << upgrade.out << upgrade.err;
  EXPECT_NE(upgrade.out.find("Upgrade successful"), std::string::npos) << upgrade.out;
  std::ifstream stored(other.StoredFile("02510a4d0201", "owner-fw.bin"), std::ios::binary);
  EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(stored), {}) == image);

  // The window saw none of it: every monitored switch stayed alive through all
  // the rounds, no line says otherwise, and its lists and boxes are as they were.
  for (int r = 0; r < app.monitor().GetItemCount(); ++r) {
    EXPECT_NE(app.monitor().GetItemImage(r), kImageNotAlive) << app.monitor().GetItemText(r, 1);
  }
  const std::string log = ReadFile(app.root() / "cfg" / "syslog.log");
  EXPECT_EQ(log.find("Not alive"), std::string::npos) << log;
  EXPECT_EQ(Rows(app.discovery()), discoveryRows);
  EXPECT_EQ(Rows(app.monitor()), monitorRows);
  EXPECT_EQ(app.BoxesSince(boxes), std::vector<std::string>{});
}

// The window shares its sockets with its clients, so their sweeps compete with its own polls.
// Sixteen monitored switches must still be polled in time while commands send to thousands of
// addresses that do not answer.
TEST(OwnerLab, AClientsSweepOfSilentHostsOnThisNetworkLeavesTheWindowsPollsRoom) {
  Simulator watched("sw1", {"--count", "16", "--first-ip", "10.77.3.1", "--prefix", "16",
                            "--add-addresses", "eth0", "--quiet"});
  ASSERT_TRUE(watched.running());
  LabApp app;
  app.DiscoverAndWait(milliseconds(2000));
  ASSERT_EQ(app.discovery().GetItemCount(), 16);
  for (int i = 0; i < 16; ++i) app.discovery().SetItemState(i, kStateSelected, kStateSelected);
  app.window().Click(kIdAddToMonitorButton);
  ASSERT_EQ(app.monitor().GetItemCount(), 16);
  app.Pump(milliseconds(300));

  // 4,096 hosts of the PC's own /16 that do not exist: each datagram waits for
  // address resolution, twice over, and then a flood of unicasts to 8,192 more.
  for (int run = 0; run < 2; ++run) {
    CliResult r = RunBesideWindow(app, {"discover", "--target", "10.77.64.0/20", "--wait", "3"});
    EXPECT_EQ(r.status, 0) << r.err;
  }
  std::vector<std::string> flood = {"poll", "--once", "--wait", "3"};
  for (int i = 0; i < 8192; ++i)
    flood.push_back("10.77." + std::to_string(128 + i / 256) + "." + std::to_string(i % 256));
  CliResult f = RunBesideWindow(app, flood);
  EXPECT_EQ(f.status, 3) << f.err;  // none of them answers

  for (int r = 0; r < app.monitor().GetItemCount(); ++r) {
    EXPECT_NE(app.monitor().GetItemImage(r), kImageNotAlive) << app.monitor().GetItemText(r, 1);
  }
  const std::string log = ReadFile(app.root() / "cfg" / "syslog.log");
  EXPECT_EQ(Count(log, "Not alive"), 0) << log;
}

// These answers do not carry the number of the question, so the owner cannot pair them with a
// client by number alone. The command must still see them, and the window, which did not ask, must
// not list them.
TEST(OwnerLab, CommandsBesideTheWindowFindSwitchesThatNumberTheirOwnAnswers) {
  // One answers with 0, one with a number of its own and code 6 to a poll.
  Simulator zero("sw1", {"--count", "1", "--first-ip", "10.77.1.1", "--prefix", "16", "--set",
                         "reply-sequence=zero", "--quiet"});
  Simulator own("sw2", {"--count", "1", "--first-ip", "10.77.1.2", "--prefix", "16", "--set",
                        "reply-sequence=own:4660", "--set", "poll-reply=6", "--quiet"});
  ASSERT_TRUE(zero.running() && own.running());
  LabApp app;
  const size_t boxes = app.BoxCount();
  CliResult poll = RunBesideWindow(app, {"poll", "--once", "10.77.1.1", "10.77.1.2"});
  EXPECT_EQ(poll.status, 0) << poll.out << poll.err;
  EXPECT_EQ(Count(poll.out, " alive"), 2) << poll.out;
  EXPECT_EQ(Count(poll.out, "not alive"), 0) << poll.out;
  CliResult discover = RunBesideWindow(app, {"discover", "--format", "csv", "--wait", "2"});
  EXPECT_EQ(discover.status, 0) << discover.err;
  EXPECT_EQ(Count(discover.out, "\n"), 1 + 2) << discover.out;
  EXPECT_NE(discover.out.find("10.77.1.1"), std::string::npos) << discover.out;
  EXPECT_NE(discover.out.find("10.77.1.2"), std::string::npos) << discover.out;
  // The window asked nothing: its lists stay empty.
  app.Pump(milliseconds(300));
  EXPECT_EQ(app.discovery().GetItemCount(), 0);
  EXPECT_EQ(app.monitor().GetItemCount(), 0);
  EXPECT_EQ(app.BoxesSince(boxes), std::vector<std::string>{});
}

// The same seed gives the same bytes, and different seeds give the two uploads different images,
// so one stored in place of the other is noticed.
std::string RandomBytes(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  std::mt19937 gen(seed);
  for (char& c : bytes) c = static_cast<char>(gen() & 0xFF);
  return bytes;
}

// A file that cannot be opened reads as an empty string, which the Ctrl+C test uses to show that
// nothing was stored.
std::string StoredBytes(const Simulator& sim, const std::string& mac, const std::string& name) {
  std::ifstream in(sim.StoredFile(mac, name), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The window's dialog and a command upload at the same time, each a different image to a different
// switch. Comparing the stored bytes of both shows that no block went to the wrong switch or into
// the wrong transfer.
TEST(OwnerLab, TheWindowsUploadAndACommandsUploadRunAtOnceEachToItsSwitch) {
  const std::vector<std::string> common = {
      "--count", "1",        "--prefix", "16",       "--set",  "password=secret",
      "--set",   "wait-a=1", "--set",    "wait-b=1", "--quiet"};
  std::vector<std::string> a = {"--first-ip", "10.77.1.1"}, b = {"--first-ip", "10.77.1.2"};
  a.insert(a.end(), common.begin(), common.end());
  b.insert(b.end(), common.begin(), common.end());
  Simulator windows("sw1", a), commands("sw2", b);
  ASSERT_TRUE(windows.running() && commands.running());
  LabApp app;
  // Just over 1 MiB: 2,048 full blocks and a short one of 5 bytes, or 7 for the command's image.
  // The size keeps both uploads busy long enough to overlap.
  const std::string windowImage = RandomBytes(1024 * 1024 + 5, 1);
  const std::string commandImage = RandomBytes(1024 * 1024 + 7, 2);
  const std::string windowPath = (app.root() / "window-fw.bin").string();
  const std::string commandPath = (CliWorkFolder() / "command-fw.bin").string();
  std::ofstream(windowPath, std::ios::binary) << windowImage;
  std::ofstream(commandPath, std::ios::binary) << commandImage;
  app.DiscoverAndWait();
  const int row = FindRow(app.discovery(), 1, "10.77.1.1");
  ASSERT_GE(row, 0);
  SelectOnly(app.discovery(), row);
  app.window().Click(kIdAddToMonitorButton);
  SelectOnly(app.monitor(), 0);
  CDialog* dialog = nullptr;
  // Called when the window opens a modeless dialog; it keeps the pointer so that the test can type
  // and click in it. It must be set before the click that opens the dialog.
  app.onModeless = [&](CDialog& d, WindowTimers&) { dialog = &d; };
  app.window().Click(kIdUpgradeButton);
  ASSERT_NE(dialog, nullptr);
  dialog->TypeText(kIdFwPath, windowPath);
  dialog->TypeText(kIdFwPassword, "secret");

  CliProcess command(
      {"upgrade", "--file", commandPath, "10.77.1.2", "--password-stdin", "--format", "csv"},
      "secret\n");
  // Taken before the start, so BoxesSince(from) holds the boxes of this upload and none from the
  // discovery.
  const size_t from = app.BoxCount();
  dialog->Click(kIdFwStart);
  // A failure counts as done too, in a box or in the dialog's state text, so a failed upload ends
  // the wait at once and the checks below tell which it was.
  auto windowDone = [&] {
    for (const auto& box : app.BoxesSince(from))
      if (box == "Upgrade successful" || box == "Upgrade fail") return true;
    return dialog->GetDlgItemText(kIdFwState).rfind("Firmware upgrade failed", 0) == 0;
  };
  PumpUntilDone(
      app, [&] { return windowDone() && !command.Running(); }, seconds(90));
  CliResult r = command.Wait(seconds(1));
  EXPECT_EQ(app.BoxesSince(from), std::vector<std::string>{"Upgrade successful"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Upgrade successful"), std::string::npos) << r.out;
  EXPECT_TRUE(StoredBytes(windows, "02510a4d0101", "window-fw.bin") == windowImage);
  EXPECT_TRUE(StoredBytes(commands, "02510a4d0102", "command-fw.bin") == commandImage);
}

// The window uploads to a switch and a command is asked to upload to it too: the
// command says another upload runs and sends nothing; the window's goes on.
TEST(OwnerLab, ACommandsUploadToTheSwitchTheWindowUploadsToSaysSoAndLeavesItBe) {
  // Every 1000th TFTP datagram is lost and costs a resend, so the window's upload
  // is still running when the command comes.
  Simulator sim("sw1", {"--count", "1", "--first-ip", "10.77.1.1", "--prefix", "16", "--set",
                        "password=secret", "--set", "wait-a=1", "--set", "wait-b=1", "--set",
                        "tftp-drop-every=1000", "--quiet"});
  ASSERT_TRUE(sim.running());
  LabApp app;
  // The image is 2,048 blocks of 512 bytes and 3 bytes more, so the simulator's rule of one lost
  // datagram in 1,000 takes effect during the upload.
  const std::string image = RandomBytes(1024 * 1024 + 3, 4);
  const std::string path = (app.root() / "window-fw.bin").string();
  std::ofstream(path, std::ios::binary) << image;
  app.DiscoverAndWait();
  const int row = FindRow(app.discovery(), 1, "10.77.1.1");
  ASSERT_GE(row, 0);
  SelectOnly(app.discovery(), row);
  CDialog* dialog = nullptr;
  app.onModeless = [&](CDialog& d, WindowTimers&) { dialog = &d; };
  app.window().Click(kIdUpgradeButton);
  ASSERT_NE(dialog, nullptr);
  dialog->TypeText(kIdFwPath, path);
  dialog->TypeText(kIdFwPassword, "secret");
  const size_t from = app.BoxCount();
  dialog->Click(kIdFwStart);
  // The command has to come while the window's upload is in its transfer, so the test waits for
  // the state text that shows it. The assert after it is needed because PumpUntilDone also returns
  // at its limit.
  PumpUntilDone(
      app, [&] { return dialog->GetDlgItemText(kIdFwState).rfind("Upgrade...", 0) == 0; },
      seconds(20));
  ASSERT_EQ(dialog->GetDlgItemText(kIdFwState).rfind("Upgrade...", 0), 0u);

  CliProcess command(
      {"upgrade", "--file", path, "10.77.1.1", "--password-stdin", "--format", "csv"}, "secret\n");
  // Again any outcome ends the wait. The window must still finish with a single success box after
  // the command has been turned away.
  auto windowDone = [&] {
    for (const auto& box : app.BoxesSince(from))
      if (box == "Upgrade successful" || box == "Upgrade fail") return true;
    return dialog->GetDlgItemText(kIdFwState).rfind("Firmware upgrade failed", 0) == 0;
  };
  PumpUntilDone(
      app, [&] { return windowDone() && !command.Running(); }, seconds(120));
  CliResult r = command.Wait(seconds(1));
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.out.find(kOtherUploadText), std::string::npos) << r.out;
  EXPECT_EQ(app.BoxesSince(from), std::vector<std::string>{"Upgrade successful"});
  EXPECT_TRUE(StoredBytes(sim, "02510a4d0101", "window-fw.bin") == image);
}

TEST(OwnerLab, CtrlCEndsAClientsUploadAsItEndsOneAlone) {
  // Block 300 never arrives, so the upload is surely under way when Ctrl+C comes.
  Simulator sim("sw1", {"--count", "1", "--first-ip", "10.77.1.1", "--set", "password=secret",
                        "--set", "tftp-drop-data=300", "--quiet"});
  LabApp app;
  const std::string path = (CliWorkFolder() / "ctrl-c.hex").string();
  std::ofstream(path, std::ios::binary) << RandomBytes(600 * 1024, 3);
  CliProcess p({"upgrade", "--file", path, "10.77.1.1", "--password-stdin", "--format", "csv"},
               "secret\n");
  // Four seconds for the password, the request and the first 299 blocks. The transfer then stands
  // at block 300, and the signal meets it there.
  app.Pump(seconds(4));
  p.Signal(SIGINT);
  PumpUntilDone(
      app, [&] { return !p.Running(); }, seconds(20));
  CliResult r = p.Wait(seconds(1));
  EXPECT_EQ(r.status, 1) << r.err;
  // 300 blocks of 512 bytes are 153,600, so the count takes in the block that was sent and not
  // acknowledged; 600 KiB are the 614,400.
  EXPECT_NE(r.out.find("Cancelled at 153600/614400 bytes: block 300 was not acknowledged; the "
                       "switch was sent nothing more"),
            std::string::npos)
      << r.out;
  EXPECT_TRUE(StoredBytes(sim, "02510a4d0101", "ctrl-c.hex").empty());
}

TEST(OwnerLab, ASecondWindowBringsTheFirstToTheFrontAndEnds) {
  LabApp app;
  // The program itself and not quorix-cli, run without arguments. The offscreen platform lets Qt
  // start with no display.
  CliProcess second({}, "", QUORIX_BIN, {"QT_QPA_PLATFORM=offscreen"});
  // The first window has to keep running its loop, since the second ends only after reaching it.
  // The raise is then counted in the first window's services.
  PumpUntilDone(
      app, [&] { return !second.Running(); }, seconds(20));
  CliResult r = second.Wait(seconds(1));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(app.services().raises, 1);
}

// The owner dies without a chance to tidy up, so its socket file may stay behind. Neither a client
// in the middle of its watch nor a command started right after may take that for a living owner or
// report a switch down.
TEST(OwnerLab, AnOwnerKilledIsFollowedAtOnceAndItsClientGoesOn) {
  Simulator sim("sw1", {"--count", "4", "--first-ip", "10.77.3.1", "--prefix", "16",
                        "--add-addresses", "eth0", "--quiet"});
  std::vector<std::string> four = {"10.77.3.1", "10.77.3.2", "10.77.3.3", "10.77.3.4"};
  std::vector<std::string> watch = {"poll", "--watch", "--interval", "1", "--for", "8"};
  watch.insert(watch.end(), four.begin(), four.end());
  std::string error;
  auto place = FindOwnerPlace(error);
  ASSERT_TRUE(place) << error;

  CliProcess owner(watch);
  // The socket file shows that this process became the owner. Starting the client sooner could let
  // it win the ports, and the test would then kill the wrong one. The wait is at most 100 times 20
  // ms.
  for (int i = 0; i < 100 && !std::filesystem::exists(place->socketPath); ++i)
    std::this_thread::sleep_for(milliseconds(20));
  ASSERT_TRUE(std::filesystem::exists(place->socketPath));
  CliProcess client(watch);
  std::this_thread::sleep_for(milliseconds(1500));  // it has polled through the owner
  owner.Signal(SIGKILL);
  // SIGKILL is reported as 128 + 9 = 137; a 0 would mean that the watch had ended before the
  // signal.
  EXPECT_NE(owner.Wait(seconds(2)).status, 0);

  // The next command owns the ports at once, or finds the client that took them.
  std::vector<std::string> once = {"poll", "--once"};
  once.insert(once.end(), four.begin(), four.end());
  CliResult r = RunCli(once);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(Count(r.out, " alive"), 4) << r.out;
  CliResult c = client.Wait(seconds(20));
  EXPECT_EQ(c.status, 0) << c.err;
  // Four lines in all: each switch was reported alive once, and the change of owner in the middle
  // did not make the watch report it anew.
  EXPECT_EQ(Count(c.out, " alive"), 4) << c.out;
  EXPECT_EQ(Count(c.out, "not alive"), 0) << c.out;
}

TEST(OwnerLab, WithNoRuntimeFolderAndAnotherUsersFolderInTmpCommandsStillShareOneOwner) {
  Simulator sim("sw1", {"--count", "16", "--first-ip", "10.77.3.1", "--prefix", "16",
                        "--add-addresses", "eth0", "--quiet"});
  ASSERT_TRUE(sim.running());
  // A folder of the test's own stands in for /tmp; in it, an open folder
  // made first where this user's would be (as root under su or cron finds it).
  const std::filesystem::path tmp = CliWorkFolder() / "tmp";
  const std::filesystem::path planted = tmp / ("quorix-" + std::to_string(geteuid()));
  std::filesystem::create_directories(planted);
  // create_directories is subject to the umask, which commonly takes away write access for others.
  // chmod is not, so the folder is truly writable by everyone.
  chmod(planted.c_str(), 0777);
  const std::string state = (CliWorkFolder() / "state").string();
  // Both commands get this same environment and so must arrive at the same fallback folder. With
  // different ones each would find a lock of its own and take itself for the only owner.
  const std::vector<std::string> env = {"XDG_RUNTIME_DIR=", "QUORIX_TEST_TMPDIR=" + tmp.string(),
                                        "XDG_STATE_HOME=" + state};
  // The whole of what each command may print on standard error: the comparisons below are exact,
  // so any further line fails the test.
  const std::string said = "quorix-cli: " + planted.string() +
                           " is writable by others; the one-owner lock is in " + state +
                           "/quorix instead\n";

  std::vector<std::string> watch = {"poll", "--watch", "--interval", "1", "--for", "8"};
  for (const std::string& ip : SixteenAddresses()) watch.push_back(ip);
  CliProcess watcher(watch, "", "", env);
  // The watcher owns the ports once its socket is in the fallback folder.
  auto socketMade = [&] {
    // The folder may not exist yet. With an error code the iterator is then simply at its end, and
    // the function says false instead of throwing.
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(state + "/quorix", ec))
      if (e.path().extension() == ".sock") return true;
    return false;
  };
  for (int i = 0; i < 250 && !socketMade(); ++i) std::this_thread::sleep_for(milliseconds(20));
  ASSERT_TRUE(socketMade());
  CliProcess discover({"discover", "--format", "csv", "--wait", "2"}, "", "", env);
  CliResult d = discover.Wait(seconds(20));
  CliResult w = watcher.Wait(seconds(20));
  EXPECT_EQ(d.status, 0) << d.err;
  EXPECT_EQ(Count(d.out, "\n"), 1 + 16) << d.out;
  EXPECT_EQ(d.err, said);
  EXPECT_EQ(w.status, 0) << w.err;
  // At least one line for each of the sixteen; the next check shows that none of the lines says
  // "not alive".
  EXPECT_GE(Count(w.out, " alive"), 16) << w.out;
  EXPECT_EQ(Count(w.out, "not alive"), 0) << w.out;
  EXPECT_EQ(w.err, said);
  EXPECT_EQ(std::filesystem::is_empty(planted), true) << "nothing was made in the planted folder";
}

TEST(OwnerLab, ACommandWaitingForItsPasswordServesItsClients) {
  Simulator sw("sw1", {"--count", "2", "--first-ip", "10.77.3.1", "--prefix", "16",
                       "--add-addresses", "eth0", "--quiet"});
  ASSERT_TRUE(sw.running());
  // The password arrives 8 s late (past the 3 s a client waits for its welcome), so the set finds
  // its switch, owns the ports and then waits at its read of standard input.
  const std::string cli = (CliWorkFolder() / "quorix-cli").string();
  // With sh -c, the argument after the script becomes $0, so the path reaches the script without
  // being quoted into its text. The sleep keeps the pipe open and silent for 8 s.
  CliProcess set(
      {"-c", "(sleep 8; echo admin) | \"$0\" set 10.77.3.1 --location late --password-stdin", cli},
      "", "/bin/sh");
  // By now the set must own the ports, while its password is still about 6 s away; the poll below
  // falls into that gap.
  std::this_thread::sleep_for(seconds(2));
  std::string error;
  auto place = FindOwnerPlace(error);
  ASSERT_TRUE(place) << error;
  // An attempt to take the lock shows whether somebody holds it. Without this check the poll could
  // own the ports itself and pass without being anyone's client.
  ASSERT_FALSE(OwnerLock::TryTake(place->lockPath, error)) << "the set does not own the ports";
  CliResult poll = RunCli({"poll", "--once", "10.77.3.2"});
  EXPECT_EQ(poll.status, 0) << poll.out << poll.err;
  EXPECT_EQ(Count(poll.out, " alive"), 1) << poll.out;
  CliResult r = set.Wait(seconds(20));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Set Successful\n");
}

// A stopped process keeps its lock and its listening socket, so it looks alive to whoever connects
// but answers nothing. New commands must end with its name and pid, and those already connected
// must wait without calling their switches down, then go on once it continues.
TEST(OwnerLab, AStoppedOwnerIsNamedByEveryCommandAndItsClientsCallNoSwitchDown) {
  Simulator sim("sw1", {"--count", "4", "--first-ip", "10.77.3.1", "--prefix", "16",
                        "--add-addresses", "eth0", "--quiet"});
  ASSERT_TRUE(sim.running());
  const std::vector<std::string> four = {"10.77.3.1", "10.77.3.2", "10.77.3.3", "10.77.3.4"};
  WriteMonitorFile({0x0A4D0301, 0x0A4D0302, 0x0A4D0303, 0x0A4D0304});
  // 40 s, so that the owner does not reach its own end while the crowd, serve and the client are
  // being checked.
  std::vector<std::string> watch = {"poll", "--watch", "--interval", "1", "--for", "40"};
  watch.insert(watch.end(), four.begin(), four.end());
  std::string error;
  auto place = FindOwnerPlace(error);
  ASSERT_TRUE(place) << error;
  CliProcess owner(watch);
  for (int i = 0; i < 100 && !std::filesystem::exists(place->socketPath); ++i)
    std::this_thread::sleep_for(milliseconds(20));
  ASSERT_TRUE(std::filesystem::exists(place->socketPath));
  // Index 5 is the value after --for: the client runs 16 s and the owner keeps its 40.
  watch[5] = "16";
  CliProcess client(watch);
  ServeProcess serve(19564, 1.0, {});
  ASSERT_TRUE(serve.Ready());
  // Both have polled through the owner: the client has seen its four switches.
  for (int i = 0; i < 500 && Count(client.OutSoFar(), " alive") < 4; ++i)
    std::this_thread::sleep_for(milliseconds(20));
  ASSERT_EQ(Count(client.OutSoFar(), " alive"), 4) << client.OutSoFar();

  // SIGSTOP cannot be caught, so the owner gets no chance to tell its clients.
  owner.Signal(SIGSTOP);  // Ctrl+Z
  std::vector<std::string> once = {"poll", "--once"};
  once.insert(once.end(), four.begin(), four.end());
  std::vector<std::unique_ptr<CliProcess>> crowd;
  // Started together, before any is waited for, so that they press on the stopped owner's queue of
  // connections at the same time.
  for (int i = 0; i < 24; ++i) crowd.push_back(std::make_unique<CliProcess>(once));
  const std::string named =
      "another process holds this PC's switch ports and does not answer "
      "(quorix-cli poll, pid " +
      std::to_string(owner.Pid()) + ", stopped)";
  int told = 0;
  for (auto& p : crowd) {
    // Each ends within its own claim of 3 s; a connect that blocks would not.
    CliResult r = p->Wait(seconds(15));
    // Both conditions make one bool that is added as 0 or 1, so told counts the commands that
    // failed and also named the owner.
    told += r.status == 1 && r.err.find(named) != std::string::npos;
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(named), std::string::npos) << r.err;
  }
  EXPECT_EQ(told, 24);
  CliResult late = RunCli(once, "", seconds(15));
  EXPECT_EQ(late.status, 1) << late.err;
  EXPECT_NE(late.err.find(named), std::string::npos) << late.err;
  // Serve, a client, says it does not poll while its owner is silent.
  int health = 0;
  // Asks again until 503 comes, at most 50 times with 100 ms between. health keeps the last status
  // seen, which the check after the loop then shows on failure.
  for (int i = 0; i < 50 && (health = Get(serve.port, "/healthz").status) != 503; ++i)
    std::this_thread::sleep_for(milliseconds(100));
  EXPECT_EQ(health, 503);

  owner.Signal(SIGCONT);
  int again = 0;
  for (int i = 0; i < 50 && (again = Get(serve.port, "/healthz").status) != 200; ++i)
    std::this_thread::sleep_for(milliseconds(100));
  EXPECT_EQ(again, 200);
  CliResult c = client.Wait(seconds(30));
  EXPECT_EQ(c.status, 0) << c.err;
  EXPECT_EQ(Count(c.out, "not alive"), 0) << c.out;
  // The client reports the owner's silence and its return on standard error, while its standard
  // output says nothing of a switch being down.
  EXPECT_NE(c.err.find("the owner of the switch ports (quorix-cli poll, pid " +
                       std::to_string(owner.Pid()) + ", stopped) does not answer"),
            std::string::npos)
      << c.err;
  EXPECT_NE(c.err.find("answers again"), std::string::npos) << c.err;
  const CliResult s = serve.Stop();
  // It called no switch down (nor back up).
  EXPECT_EQ(Count(s.err, "switch 10.77.3."), 0) << s.err;
  // The owner's 40 s may not be over yet. Its status is not checked; Wait is there to reap it
  // before the next test needs the ports.
  owner.Signal(SIGTERM);
  owner.Wait(seconds(10));
}

TEST(OwnerLab, AnOwnerThatDoesNotAnswerIsNotBoundBeside) {
  std::string error;
  auto place = FindOwnerPlace(error);
  ASSERT_TRUE(place) << error;
  // The lock held, no one listening (an owner that hangs).
  auto lock = OwnerLock::TryTake(place->lockPath, error);
  ASSERT_TRUE(lock) << error;
  CliResult r = RunCli({"discover", "--wait", "0.5"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("does not answer"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
}

// Child: connects as another user (keeping only the right to open the socket
// file) and says hello. 0 when the owner closed the connection unanswered.
int ConnectAsNobody(const std::string& path) {
  // Leaving uid 0 normally clears the capabilities. With this flag the permitted ones survive, and
  // capset below raises CAP_DAC_OVERRIDE again and drops the rest. Without it the socket's file
  // mode would stop the connect, and the owner's own check of its peer would not be reached.
  prctl(PR_SET_KEEPCAPS, 1);
  // The group goes first, because the right to change it is lost with the user id. Each failing
  // step returns a code of its own, 10 to 13, so the exit status tells where it stopped.
  if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) return 10;
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  data[0].effective = data[0].permitted = 1u << CAP_DAC_OVERRIDE;
  if (syscall(SYS_capset, &header, data) != 0) return 11;
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return 12;
  std::vector<uint8_t> hello =
      EncodeRelayMessage({.kind = RelayKind::Hello, .pid = 1, .name = "intruder"});
  // The result is not looked at: the owner may have closed already, and the recv below decides.
  send(fd, hello.data(), hello.size(), MSG_NOSIGNAL);
  timeval wait{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  uint8_t buffer[64];
  ssize_t n = recv(fd, buffer, sizeof buffer, 0);
  // Closed means 0, or a reset when the hello was left unread. An answer of any length gives 13,
  // and so does a wait that runs out after 5 s.
  return n == 0 || (n < 0 && errno == ECONNRESET) ? 0 : 13;
}

TEST(OwnerLab, APeerOfAnotherUserIsRefused) {
  LabApp app;
  std::string error;
  auto place = FindOwnerPlace(error);
  ASSERT_TRUE(place) << error;
  pid_t child = fork();
  // The child leaves by _exit so that it does not run the destructors and exit handlers of the
  // test process it was copied from.
  if (child == 0) _exit(ConnectAsNobody(place->socketPath));
  // -1 does not read as a normal exit, so if the child outlives the 10 s the assert below fails
  // and no stale status is taken for 0.
  int status = -1;
  // The window's loop must run for the owner to accept and refuse the child, so the wait is done
  // between pumps and not by a blocking waitpid.
  PumpUntilDone(
      app, [&] { return waitpid(child, &status, WNOHANG) == child; }, seconds(10));
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(app.services().relay->ClientCount(), 0u);
  // The user's own process is served.
  CliResult r = RunBesideWindow(app, {"discover", "--wait", "0.5"});
  EXPECT_EQ(r.status, 0) << r.err;
}

// Another user's program holding the switch ports: a child as uid 4242 binds
// them on every address and keeps them until the parent lets go (or 60 s).
class PortsOfAnotherUser {
 public:
  explicit PortsOfAnotherUser(uint16_t basePort) {
    int ready[2], release[2];
    if (pipe(ready) != 0 || pipe(release) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      // Each side closes the pipe ends it does not use, since end of file comes only when the last
      // writer is gone. If the child kept release[1], it would not notice the parent letting go.
      close(ready[0]);
      close(release[1]);
      alarm(60);
      if (setresgid(4242, 4242, 4242) != 0 || setresuid(4242, 4242, 4242) != 0) _exit(10);
      // Three ports counted from the base: a base of 5000 would give 5000, 5001 and 5006. The
      // sockets are left open on purpose, because the ports are held until the child exits.
      for (int offset : {0, 1, 6}) {
        int fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in any{};
        any.sin_family = AF_INET;
        any.sin_port = htons(static_cast<uint16_t>(basePort + offset));
        if (bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) _exit(11);
      }
      // One byte, sent after the last bind, tells the parent that the ports are held. The read
      // that follows waits for end of file on the release pipe.
      char c = 1;
      if (write(ready[1], &c, 1) != 1) _exit(12);
      (void)!read(release[0], &c, 1);
      _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    release_ = release[1];
    char c = 0;
    // If the child leaves early, its end of the pipe closes and read returns 0, so ready_ is false
    // and the constructor does not hang.
    ready_ = read(ready[0], &c, 1) == 1;
    close(ready[0]);
  }
  ~PortsOfAnotherUser() {
    // The close is what lets the child go, so it has to come before waitpid, which would otherwise
    // last until the child's alarm.
    if (release_ >= 0) close(release_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  bool ready() const { return ready_; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool ready_ = false;
};

TEST(OwnerLab, PortsHeldByAnotherUsersProgramAreNamedAndNothingReportsHealthy) {
  // The base port comes from the same define.ecf that the commands in the work folder use, so the
  // other user's program holds the ports they will ask for. The settings must be loaded before it
  // starts.
  FileBytes ecf = ReadFileBounded((CliWorkFolder() / "cfg" / "define.ecf").string(), kMaxEcfBytes);
  ASSERT_EQ(LoadSettingsFromBytes(ecf.bytes, CurrentSettings()), 0);
  Simulator sim("sw1", {"--count", "1", "--first-ip", "10.77.1.1", "--quiet"});
  ASSERT_TRUE(sim.running());
  PortsOfAnotherUser other(CurrentSettings().basePort);
  ASSERT_TRUE(other.ready());
  const std::string held =
      "the switch ports of this PC are held by another user's program (uid "
      "4242, pid " +
      std::to_string(other.pid()) + ")";

  CliResult discover = RunCli({"discover", "--wait", "0.5"});
  EXPECT_EQ(discover.status, 1);
  EXPECT_EQ(discover.err, "quorix-cli: " + held + "\n");
  EXPECT_EQ(discover.out, "");

  constexpr int kPort = 19565;
  CliProcess serve({"serve", "--listen", "127.0.0.1:" + std::to_string(kPort), "--target",
                    "10.77.1.1", "--interval", "1"});
  // For up to about 5 s, or until serve ends, /healthz may not say 200. A connection that is
  // refused gives status 0 and passes as well.
  for (int i = 0; i < 50 && serve.Running(); ++i) {
    EXPECT_NE(Get(kPort, "/healthz").status, 200);
    std::this_thread::sleep_for(milliseconds(100));
  }
  CliResult served = serve.Wait(seconds(5));
  EXPECT_EQ(served.status, 1);
  EXPECT_NE(served.err.find("quorix-cli: " + held + "\n"), std::string::npos) << served.err;

  // The window keeps its own box and says why under it.
  LabApp app;
  app.Pump(milliseconds(500));
  // The same sentence as in the commands, with its first letter made a capital and a full stop
  // added: "the switch ports..." becomes "The switch ports...".
  const std::string box = "Bind socket error\nT" + held.substr(1) + ".";
  const auto boxes = app.BoxesSince(0);
  EXPECT_NE(std::find(boxes.begin(), boxes.end(), box), boxes.end())
      << (boxes.empty() ? "no box" : boxes.front());
}

// A client of its own: connected without blocking (a full backlog answers
// EAGAIN, tried again for a while), hello said. -1 when it never connected.
int ConnectAndGreet(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  // A fresh socket for each try, up to 1,000 tries 3 ms apart, which gives a full backlog about 3
  // s to drain.
  for (int tries = 0; tries < 1000; ++tries) {
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      std::vector<uint8_t> hello =
          EncodeRelayMessage({.kind = RelayKind::Hello, .pid = 1, .name = "crowd"});
      // The message goes out as one packet, since SOCK_SEQPACKET keeps message bounds. The
      // descriptor is the caller's to close.
      send(fd, hello.data(), hello.size(), MSG_NOSIGNAL);
      return fd;
    }
    close(fd);
    if (errno != EAGAIN) return -1;
    std::this_thread::sleep_for(milliseconds(3));
  }
  return -1;
}

// The kind of the first message on fd within limit; 0 for none.
int FirstKind(int fd, milliseconds limit) {
  pollfd p{fd, POLLIN, 0};
  if (fd < 0 || poll(&p, 1, static_cast<int>(limit.count())) <= 0) return 0;
  uint8_t buffer[kMaxRelayMessage];
  ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
  // The first byte of a relay message is its kind. A descriptor of -1, a timeout and a closed
  // connection give 0, which the caller counts neither as welcomed nor as refused.
  return n > 0 ? buffer[0] : 0;
}

TEST(OwnerLab, AnOwnerShortOfDescriptorsRefusesClientsOverItsLimitAndDoesNotSpin) {
  Simulator sw("sw1", {"--count", "1", "--first-ip", "10.77.3.1", "--prefix", "16",
                       "--add-addresses", "eth0", "--quiet"});
  ASSERT_TRUE(sw.running());
  std::string error;
  auto place = FindOwnerPlace(error);
  ASSERT_TRUE(place) << error;
  const std::string cli = (CliWorkFolder() / "quorix-cli").string();
  // The limit is set in the shell, and exec then puts quorix-cli in the shell's place under the
  // same pid. So owner.Pid() is the number that the refusal below has to name.
  CliProcess owner(
      {"-c", "ulimit -n 256 && exec \"$0\" poll --watch --interval 1 --for 10 10.77.3.1", cli}, "",
      "/bin/sh");
  for (int i = 0; i < 100 && !std::filesystem::exists(place->socketPath); ++i)
    std::this_thread::sleep_for(milliseconds(20));
  ASSERT_TRUE(std::filesystem::exists(place->socketPath));

  std::vector<int> crowd;
  // All 300 connections stay open together; closing one here would free a place and change the
  // counts.
  for (int i = 0; i < 300; ++i) crowd.push_back(ConnectAndGreet(place->socketPath));
  int welcomed = 0, refused = 0;
  for (int fd : crowd) {
    const int kind = FirstKind(fd, milliseconds(3000));
    welcomed += kind == static_cast<int>(RelayKind::Welcome);
    refused += kind == static_cast<int>(RelayKind::Refused);
  }
  // Half of 256 are served; every other one is told why at once.
  EXPECT_EQ(welcomed, 128);
  // With 128 welcomed and 172 refused the sum is 300, so no connection was left without a word.
  EXPECT_EQ(refused, 300 - 128);
  // The crowd still holds its places, so a real command must be refused too, and with a reason it
  // can print.
  CliResult told = RunCli({"poll", "--once", "10.77.3.1"}, "", seconds(20));
  EXPECT_EQ(told.status, 1) << told.out << told.err;
  EXPECT_NE(told.err.find("the owner of the switch ports (quorix-cli poll, pid " +
                          std::to_string(owner.Pid()) + ") serves 128 clients already"),
            std::string::npos)
      << told.err;
  for (int fd : crowd)
    if (fd >= 0) close(fd);
  // The owner sees the closes on its next pass: served again within a few tries.
  CliResult served;
  for (int i = 0; i < 10; ++i) {
    served = RunCli({"poll", "--once", "10.77.3.1"}, "", seconds(20));
    if (served.status == 0) break;
    std::this_thread::sleep_for(milliseconds(200));
  }
  EXPECT_EQ(served.status, 0) << served.out << served.err;
  EXPECT_EQ(Count(served.out, " alive"), 1) << served.out;

  // The owner ends by itself when its 10 s are over. That exit also gives its CPU time, which
  // wait4 reports when the child is reaped.
  CliResult o = owner.Wait(seconds(20));
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(Count(o.out, "not alive"), 0) << o.out;
  // An owner that polls one switch a second for 10 s uses a small part of that:
  // one that spins on its listener uses nearly all of it.
  EXPECT_LT(o.cpuSeconds, 3.0) << o.err;
}

}  // namespace
}  // namespace quorix::lab
