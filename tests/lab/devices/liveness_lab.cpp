// Liveness of monitored switches: a switch that goes quiet is marked and logged.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "devices/device_tables.h"
#include "devices/liveness.h"
#include "devices/row_display.h"
#include "lab/devices/lab_app.h"
#include "res/main_window.h"

namespace quorix::lab {
namespace {

// Pairs a switch that keeps answering with one that falls silent, adds both to the Monitor List,
// then stands in for the poll worker and the liveness timer until the quiet one must be marked.
// The answering switch is the control: it must keep another icon and stay out of the log, so
// marking every row would fail too.
std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(LivenessLab, SilencedSwitchGetsTheNotAliveIconAndALogLine) {
  Simulator sw1("sw1", {"--count", "1", "--first-ip", "10.77.1.1", "--prefix", "16"});
  // Answers discovery for 3 s, then hears nothing.
  Simulator sw2("sw2", {"--count", "1", "--first-ip", "10.77.1.2", "--prefix", "16", "--set",
                        "silent-after=3"});
  ASSERT_TRUE(sw1.running() && sw2.running());
  LabApp app;
  app.DiscoverAndWait();
  ASSERT_EQ(app.discovery().GetItemCount(), 2);
  for (int i = 0; i < 2; ++i) app.discovery().SetItemState(i, kStateSelected, kStateSelected);
  app.window().Click(kIdAddToMonitorButton);
  ASSERT_EQ(app.monitor().GetItemCount(), 2);
  for (int r = 0; r < 2; ++r) EXPECT_NE(app.monitor().GetItemImage(r), kImageNotAlive);
  // With the 1500 ms of discovery this makes at least 3500 ms since sw2 reported running, so the
  // polls below find it silent.
  app.Pump(milliseconds(2000));  // past silent-after

  // The poll worker's passes and timer 1, by hand.
  for (int round = 0; round < 5; ++round) {
    // LabServices starts no poll worker, so nothing else polls here. The pump after the polls lets
    // replies be read before the timer's handler runs.
    PollAllMonitored();
    app.Pump(milliseconds(300));
    app.window().FireTimer(kLivenessTimer);
    app.Pump(milliseconds(300));
  }
  int quiet = FindRow(app.monitor(), kMonIp, "10.77.1.2");
  int alive = FindRow(app.monitor(), kMonIp, "10.77.1.1");
  ASSERT_GE(quiet, 0);
  ASSERT_GE(alive, 0);
  EXPECT_EQ(app.monitor().GetItemImage(quiet), kImageNotAlive);
  EXPECT_NE(app.monitor().GetItemImage(alive), kImageNotAlive);
  std::string log = ReadFile(app.root() / "cfg" / "syslog.log");
  std::printf("syslog.log:\n%s\n", log.c_str());
  EXPECT_NE(log.find(" 10.77.1.2 Not alive \r\n"), std::string::npos);
  EXPECT_EQ(log.find("10.77.1.1 Not alive"), std::string::npos);
}

}  // namespace
}  // namespace quorix::lab
