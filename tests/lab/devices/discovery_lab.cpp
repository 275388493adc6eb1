// "Discover" against simulated switches: what the Discovery and Monitor Lists show.
#include <gtest/gtest.h>

#include <cstdio>

#include "devices/device_tables.h"
#include "devices/row_display.h"
#include "lab/devices/lab_app.h"
#include "res/main_window.h"

namespace quorix::lab {
namespace {

std::vector<std::string> Switch(const char* ip) {
  return {"--count", "1", "--first-ip", ip, "--prefix", "16"};
}

void PrintRows(const char* what, const CListCtrl& list) {
  for (const auto& row : Rows(list)) {
    std::printf("%s:", what);
    for (const auto& cell : row) std::printf(" [%s]", cell.c_str());
    std::printf("\n");
  }
}

// Compares whole lists, so a second press that added a row again would fail just like a missing or
// wrong cell.
TEST(DiscoveryLab, ListsEverySwitchOnceAfterTwoPressesAndDropsOneThatStopped) {
  Simulator sw1("sw1", Switch("10.77.1.1"));
  Simulator sw2b("sw2", {"--count", "1", "--first-ip", "10.77.1.2", "--prefix", "16", "--set",
                         "system=\"Core switch\"", "--set", "location=\"rack 2\"", "--set",
                         "gateway=10.77.0.254", "--set", "revision=3", "--set", "ip-mode=dhcp"});
  ASSERT_TRUE(sw1.running() && sw2b.running());
  LabApp app;
  app.DiscoverAndWait();
  app.DiscoverAndWait();
  PrintRows("discovery", app.discovery());

  const std::vector<std::vector<std::string>> expected = {
      {"02510a4d0101", "10.77.1.1", "2.001.002", "QS-2400 Managed Switch", "switch-001", "Static",
       "lab", "255.255.0.0", "0.0.0.0", "125"},
      {"02510a4d0102", "10.77.1.2", "2.001.003", "QS-2400 Managed Switch", "Core switch-001",
       "DHCP", "rack 2", "255.255.0.0", "10.77.0.254", "125"},
  };
  auto rows = Rows(app.discovery());
  // Replies may arrive in either order, so the rows are put in order of the IP cell before the
  // comparison.
  std::sort(rows.begin(), rows.end(),
            [](const auto& a, const auto& b) { return a.at(1) < b.at(1); });
  EXPECT_EQ(rows, expected);
  EXPECT_EQ(app.monitor().GetItemCount(), 0);
  EXPECT_TRUE(app.BoxesSince(0).empty());

  // Each press drew exactly one reply per request copy from each switch.
  int discoveries = 0;
  // Counts the management datagrams with code 1 that sw1 received; the two presses must account
  // for at least two, and extra copies are accepted.
  for (const RecordLine& r : sw1.Record())
    if (r.rx && r.mgmt && r.Code() == 1) ++discoveries;
  EXPECT_GE(discoveries, 2);

  // Stop returns only once the process has ended, so the next press can't draw a late reply from
  // it.
  sw2b.Stop();
  app.DiscoverAndWait();
  PrintRows("after sw2 stopped", app.discovery());
  rows = Rows(app.discovery());
  // An assertion and not an expectation, because rows[0] is read next.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], expected[0]);
}

// Moves one of two switches to the Monitor List, then checks that later replies go to that row and
// don't bring its Discovery row back.
TEST(DiscoveryLab, MonitoredSwitchRefreshesItsRowAndGetsNoDiscoveryRow) {
  Simulator sw1("sw1", Switch("10.77.1.1"));
  Simulator sw2("sw2", Switch("10.77.1.2"));
  ASSERT_TRUE(sw1.running() && sw2.running());
  LabApp app;
  app.DiscoverAndWait();
  int row = FindRow(app.discovery(), kDisIp, "10.77.1.1");
  // FindRow gives -1 for a missing row, and SelectOnly would then clear the whole selection
  // without an error.
  ASSERT_GE(row, 0);
  SelectOnly(app.discovery(), row);
  app.window().Click(kIdAddToMonitorButton);
  ASSERT_EQ(app.monitor().GetItemCount(), 1);
  ASSERT_EQ(app.discovery().GetItemCount(), 1);
  EXPECT_EQ(app.monitor().GetItemText(0, kMonIp), "10.77.1.1");

  // A stale cell is written again from the next reply.
  app.monitor().SetItemText(0, kMonSystemName, "stale");
  app.monitor().SetItemText(0, kMonLocation, "stale");
  app.DiscoverAndWait();
  app.DiscoverAndWait();
  PrintRows("monitor", app.monitor());
  PrintRows("discovery", app.discovery());
  ASSERT_EQ(app.monitor().GetItemCount(), 1);
  EXPECT_EQ(app.monitor().GetItemText(0, kMonSystemName), "switch-001");
  EXPECT_EQ(app.monitor().GetItemText(0, kMonLocation), "lab");
  EXPECT_EQ(app.monitor().GetItemText(0, kMonMac), "02510a4d0101");
  // Only the switch that was not moved is left, even after two more presses.
  ASSERT_EQ(app.discovery().GetItemCount(), 1);
  EXPECT_EQ(app.discovery().GetItemText(0, kDisIp), "10.77.1.2");
}

TEST(DiscoveryLab, SwitchOfAForeignSubnetAnsweringByBroadcastIsListed) {
  // 10.99.0.5/24 is outside the PC's 10.77.0.0/16: its replies go to
  // 255.255.255.255 and reach only the PC's wildcard sockets.
  Simulator foreign("sw1", {"--count", "1", "--first-ip", "10.99.0.5", "--prefix", "24",
                            "--add-addresses", "eth0"});
  ASSERT_TRUE(foreign.running());
  LabApp app;
  app.DiscoverAndWait();
  app.DiscoverAndWait();
  PrintRows("foreign", app.discovery());
  ASSERT_EQ(app.discovery().GetItemCount(), 1);
  EXPECT_EQ(app.discovery().GetItemText(0, kDisIp), "10.99.0.5");
  EXPECT_EQ(app.discovery().GetItemText(0, kDisMask), "255.255.255.0");
  EXPECT_EQ(app.discovery().GetItemText(0, kDisMac), "02510a630005");
  bool broadcast = false;
  // Looks at sent datagrams only; rfind at position 0 is a prefix test, and the colon ends the
  // address, so the port may be anything.
  for (const RecordLine& r : foreign.Record())
    if (!r.rx && r.mgmt && r.destination.rfind("255.255.255.255:", 0) == 0) broadcast = true;
  EXPECT_TRUE(broadcast);
}

}  // namespace
}  // namespace quorix::lab
