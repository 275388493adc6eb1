// Every face of the command line, and the window beside them, against switches
// that answer as the protocol allows: a table of switch kinds (the reply code of
// a poll, the sequence of a discovery's and a poll's answer, options left out)
// by the owner of the switch ports (each command alone, the window, serve).
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "devices/liveness.h"
#include "devices/row_display.h"
#include "lab/cli/http_client.h"
#include "lab/cli/lab_faces.h"
#include "lab/devices/lab_app.h"
#include "res/main_window.h"

namespace quorix::lab {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

struct SwitchKind {
  const char* name;
  const char* keys;  // added to each switch's line of the simulator's configuration
};

// The keys go at the end of a switch's line, so the empty ones of the first kind leave the
// simulator at its defaults.
const SwitchKind kKinds[] = {
    {"EchoesAndAnswersPollsWith2", ""},
    {"AnswersPollsWith6AndSequence0", "poll-reply=6 reply-sequence=zero"},
    {"OwnSequenceAndFewerOptions", "poll-reply=6 reply-sequence=own:40000 omit-options=3"},
};

enum class Owner { None, Window, Serve };

const char* OwnerName(Owner o) {
  return o == Owner::None ? "Alone" : o == Owner::Window ? "BesideTheWindow" : "BesideServe";
}

constexpr int kServePort = 19564;
constexpr double kPeriod = 2.0;
constexpr const char* kStatic = "10.77.1.1";
constexpr const char* kDhcp = "10.77.1.2";
constexpr const char* kWatched = "10.77.1.3";  // the window's Monitor List
// The same addresses as numbers, first octet highest: 0x0A4D0101 is 10, 77, 1, 1.
constexpr uint32_t kStaticIp = 0x0A4D0101, kWatchedIp = 0x0A4D0103;

std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// k starts with a space and ends the line, so it closes each of the three lines. The first two
// switches have the passwords that the commands below must give.
std::string SwitchLines(const SwitchKind& kind) {
  const std::string k = std::string(" ") + kind.keys + "\n";
  return std::string("ip=10.77.1.1 prefix=16 password=secret wait-a=1 wait-b=1") + k +
         "ip=10.77.1.2 prefix=16 revision=3 settable=1-10 ip-mode=dhcp dhcp-pool=10.77.5.1 "
         "password=pw" +
         k + "ip=10.77.1.3 prefix=16" + k;
}

// serve's metrics once every ip reads up (at most limit).
std::string MetricsOnceUp(int port, const std::vector<std::string>& ips, seconds limit) {
  // Returns the last page read even when the limit passes, so the caller has to judge it. While
  // serve does not answer, the body is empty and UpValue gives -1, which just means another try.
  std::string metrics;
  for (auto until = Clock::now() + limit; Clock::now() < until;) {
    metrics = Get(port, "/metrics").body;
    bool all = true;
    for (const std::string& ip : ips) all = all && (UpValue(metrics, ip) == 1);
    if (all) break;
    std::this_thread::sleep_for(milliseconds(250));
  }
  return metrics;
}

class KindsLab : public ::testing::TestWithParam<std::tuple<SwitchKind, Owner>> {
 protected:
  // app_ is set only when the window is the owner. Its loop must then run while the command does,
  // since the command gets its answers through the window; in the other cases RunCli can simply
  // block.
  CliResult Run(const std::vector<std::string>& args, const std::string& input = "") {
    if (app_) return RunBesideWindow(*app_, args, input);
    return RunCli(args, input);
  }
  // One figure line: what the face saw of what the switches were asked.
  void Figure(const std::string& face, int seen, int asked) {
    figures_ << "  " << face << ": " << seen << " of " << asked << "\n";
    // EXPECT and not ASSERT, so one face that falls short does not hide the figures of the faces
    // after it.
    EXPECT_EQ(seen, asked) << face;
  }

  std::unique_ptr<LabApp> app_;
  std::ostringstream figures_;
};

// The steps depend on their order: the owner starts before the first command so that it has the
// ports, and password changes the static switch's secret to n3w, which upgrade then needs. The
// switches, and so their state, are shared by all the steps of one case.
TEST_P(KindsLab, EveryFaceSeesEachSwitchsAnswersAndTheOwnerKeepsItsOwn) {
  const auto& [kind, owner] = GetParam();
  const std::filesystem::path config = CliWorkFolder() / "kinds.cfg";
  // The stream is a temporary, closed at the end of this statement, so the simulator started next
  // reads a whole file.
  std::ofstream(config) << SwitchLines(kind);
  Simulator sim("sw1", {"--config", config.string(), "--add-addresses", "eth0", "--quiet"});
  ASSERT_TRUE(sim.running());
  // Written before any serve starts, since serve takes its switches from this file. The DHCP
  // switch is left out, so serve's figure is out of 2 and not 3.
  WriteMonitorFile({kStaticIp, kWatchedIp});

  std::unique_ptr<ServeProcess> serve;
  std::vector<std::vector<std::string>> windowRows;
  size_t boxes = 0;
  if (owner == Owner::Serve) {
    serve = std::make_unique<ServeProcess>(kServePort, kPeriod, std::vector<std::string>{});
    ASSERT_TRUE(serve->Ready());
  }
  if (owner == Owner::Window) {
    app_ = std::make_unique<LabApp>();
    // The window discovers and watches its own switch, whatever its kind.
    app_->DiscoverAndWait(milliseconds(2000));
    ASSERT_EQ(app_->discovery().GetItemCount(), 3);
    SelectOnly(app_->discovery(), FindRow(app_->discovery(), 1, kWatched));
    app_->window().Click(kIdAddToMonitorButton);
    ASSERT_EQ(app_->monitor().GetItemCount(), 1);
    // Lets the answers to the first polls arrive, so the rows copied next are settled ones to
    // compare with at the end.
    app_->Pump(milliseconds(300));
    windowRows = Rows(app_->monitor());
    boxes = app_->BoxCount();
  }

  CliResult discover = Run({"discover", "--format", "csv", "--wait", "2"});
  EXPECT_EQ(discover.status, 0) << discover.err;
  // Each csv line ends in CRLF and the first is the header: three switches make four line ends.
  Figure("discover", Count(discover.out, "\r\n") - 1, 3);
  EXPECT_NE(discover.out.find(",10.77.1.1,"), std::string::npos) << discover.out;

  CliResult target = Run({"discover", "--target", kStatic, "--format", "csv", "--wait", "2"});
  EXPECT_EQ(target.status, 0) << target.err;
  Figure("discover --target", Count(target.out, "\r\n") - 1, 1);
  EXPECT_NE(target.out.find("02510a4d0101,10.77.1.1,"), std::string::npos) << target.out;

  CliResult once = Run({"poll", "--once", "--format", "csv", kStatic, kDhcp, kWatched});
  EXPECT_EQ(once.status, 0) << once.out << once.err;
  Figure("poll --once", Count(once.out, ",alive\r\n"), 3);

  CliResult watch = Run({"poll", "--watch", "--interval", "1", "--for", "4", "--format", "csv",
                         kStatic, kDhcp, kWatched});
  EXPECT_EQ(watch.status, 0) << watch.err;
  // About four polls of three switches still give three lines, because the watch prints a switch
  // when its state changes and not at each poll.
  Figure("poll --watch", Count(watch.out, ",alive\r\n"), 3);
  EXPECT_EQ(Count(watch.out, "not alive"), 0) << watch.out;

  CliResult set = Run({"set", kStatic, "--location", "kinds", "--password-stdin"}, "secret\n");
  EXPECT_EQ(set.status, 0) << set.err;
  Figure("set", set.out == "Set Successful\n", 1);

  // The input holds the old password, then the new one twice.
  CliResult pw = Run({"password", kStatic, "--password-stdin"}, "secret\nn3w\nn3w\n");
  EXPECT_EQ(pw.status, 0) << pw.err;
  Figure("password", pw.out == "Set Successful\n", 1);

  // 40,967 bytes are 80 blocks of 512 and 7 more, so the upload ends in a short block. The fixed
  // seed gives the same image in each run.
  std::string image(40 * 1024 + 7, '\0');
  std::mt19937 gen(25);
  for (char& c : image) c = static_cast<char>(gen() & 0xFF);
  const std::string path = (CliWorkFolder() / "kinds-fw.bin").string();
  std::ofstream(path, std::ios::binary) << image;
  CliResult upgrade =
      Run({"upgrade", "--file", path, kStatic, "--password-stdin", "--format", "csv"}, "n3w\n");
  EXPECT_EQ(upgrade.status, 0) << upgrade.out << upgrade.err;
  Figure("upgrade", upgrade.out.find("Upgrade successful") != std::string::npos, 1);
  std::ifstream stored(sim.StoredFile("02510a4d0101", "kinds-fw.bin"), std::ios::binary);
  // Compared inside EXPECT_TRUE so that a difference does not print the binary image.
  EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(stored), {}) == image);

  CliResult refresh = Run({"dhcp-refresh", kDhcp, "--password-stdin"}, "pw\n");
  EXPECT_EQ(refresh.status, 0) << refresh.err;
  Figure("dhcp-refresh", refresh.status == 0, 1);

  // serve: the owner itself, else one of its own (alone, or beside the window).
  if (!serve) {
    serve = std::make_unique<ServeProcess>(kServePort, kPeriod, std::vector<std::string>{});
    if (app_) {
      // Ready sleeps without running the window's loop, and serve needs that loop to be let in as
      // a client. So the window is pumped until /healthz answers 200, and Ready below then
      // succeeds at its first try.
      PumpUntilDone(
          *app_, [&] { return Get(kServePort, "/healthz").status == 200; }, seconds(10));
    }
    ASSERT_TRUE(serve->Ready());
  }
  std::string metrics;
  if (app_) {
    PumpUntilDone(
        *app_,
        [&] {
          metrics = Get(kServePort, "/metrics").body;
          return (UpValue(metrics, kStatic) == 1) && (UpValue(metrics, kWatched) == 1);
        },
        seconds(20));
  } else {
    metrics = MetricsOnceUp(kServePort, {kStatic, kWatched}, seconds(20));
  }
  Figure("serve", (UpValue(metrics, kStatic) == 1) + (UpValue(metrics, kWatched) == 1), 2);

  if (app_) {
    // The window's own switch stayed alive through every round, and nothing the
    // commands asked reached its Monitor List, its boxes or its log.
    for (int round = 0; round < 3; ++round) {
      // One liveness round by hand: send the polls, give the answers 400 ms, then let the timer
      // judge. Fired before the answers are in, the timer would count them as missed.
      PollAllMonitored();
      app_->Pump(milliseconds(400));
      app_->window().FireTimer(kLivenessTimer);
      app_->Pump(milliseconds(100));
    }
    EXPECT_EQ(Rows(app_->monitor()), windowRows);
    EXPECT_NE(app_->monitor().GetItemImage(0), kImageNotAlive);
    EXPECT_EQ(app_->BoxesSince(boxes), std::vector<std::string>{});
    const std::string log = ReadFile(app_->root() / "cfg" / "syslog.log");
    EXPECT_EQ(log.find("Not alive"), std::string::npos) << log;
  }
  serve->Stop();
  std::cout << kind.name << ", " << OwnerName(owner) << ": answers seen of answers sent\n"
            << figures_.str();
}

INSTANTIATE_TEST_SUITE_P(Kinds, KindsLab,
                         ::testing::Combine(::testing::ValuesIn(kKinds),
                                            ::testing::Values(Owner::None, Owner::Window,
                                                              Owner::Serve)),
                         [](const auto& info) {
                           // The suffix has to be unique and free of punctuation for GoogleTest:
                           // the first kind alone becomes EchoesAndAnswersPollsWith2Alone. Three
                           // kinds by three owners make nine cases.
                           return std::string(std::get<0>(info.param).name) +
                                  OwnerName(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace quorix::lab
