// Two adapters on two subnets (PC eth0 10.77.0.1/16 with sw1, eth1 10.78.0.1/16
// with sw2): what the program sends to one monitored switch leaves only from the
// adapter whose subnet holds it.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "devices/device_tables.h"
#include "devices/liveness.h"
#include "devices/row_display.h"
#include "firmware/firmware_upgrade_dialog.h"
#include "lab/devices/lab_app.h"
#include "lab/support/lab_support.h"
#include "protocol/mgmt.h"
#include "res/main_window.h"

namespace quorix::lab {
namespace {

TEST(TwoSubnetsLab, PollsAndTheUpgradeTriggerOfAMonitoredSwitchLeaveOnlyFromItsAdapter) {
  // The switch keeps the simulator's /24 mask: the PC's /16 alone decides.
  Simulator sw1("sw1", {"--count", "4", "--first-ip", "10.77.1.1", "--add-addresses", "eth0",
                        "--set", "password=secret", "--set", "wait-a=30", "--quiet"});
  Simulator sw2("sw2", {"--count", "1", "--first-ip", "10.78.1.1", "--prefix", "16", "--quiet"});
  ASSERT_TRUE(sw1.running() && sw2.running());
  LabApp app;
  app.DiscoverAndWait();
  ASSERT_EQ(app.discovery().GetItemCount(), 5);
  SelectOnly(app.discovery(), FindRow(app.discovery(), kDisIp, "10.77.1.4"));
  app.window().Click(kIdAddToMonitorButton);
  ASSERT_EQ(app.monitor().GetItemCount(), 1);

  // The poll worker's thread and timer 1's polls of a switch that missed one.
  ThePollWorker().Start();
  for (int round = 0; round < 3; ++round) {
    PollAllMonitored();
    app.Pump(milliseconds(200));
    app.window().FireTimer(kLivenessTimer);
    app.Pump(milliseconds(200));
  }
  ThePollWorker().Stop();

  SelectOnly(app.monitor(), 0);
  CDialog* dialog = nullptr;
  app.onModeless = [&](CDialog& d, WindowTimers&) { dialog = &d; };
  app.window().Click(kIdUpgradeButton);
  ASSERT_NE(dialog, nullptr);
  const std::string path = (app.root() / "fw.bin").string();
  std::ofstream(path, std::ios::binary) << "firmware";
  dialog->TypeText(kIdFwPath, path);
  dialog->TypeText(kIdFwPassword, "secret");
  dialog->Click(kIdFwStart);
  app.Pump(milliseconds(500));
  dialog->Click(kIdFwCancel);
  app.Pump(milliseconds(100));

  const std::vector<uint8_t> eth0Mac = PcMac("eth0");
  int polls = 0, triggers = 0;
  for (const RecordLine& r : sw1.Record()) {
    if (!r.rx || !r.mgmt || r.destination != "10.77.1.4:20002") continue;
    polls += r.Code() == kCmdPoll;
    triggers += r.Code() == kCmdUpgradeTrigger;
    EXPECT_EQ(r.source, "10.77.0.1:20001") << "request " << r.Code();
    ASSERT_GE(r.bytes.size(), 26u);
    EXPECT_EQ(std::vector<uint8_t>(r.bytes.begin() + 20, r.bytes.begin() + 26), eth0Mac)
        << "request " << r.Code() << " from " << r.source;
  }
  EXPECT_GE(polls, 4);
  EXPECT_EQ(triggers, 1);
  for (const RecordLine& r : sw2.Record()) {
    EXPECT_FALSE(r.rx && r.Code() != kCmdDiscovery)
        << "sw2 heard request " << r.Code() << " from " << r.source;
  }
}

}  // namespace
}  // namespace quorix::lab
