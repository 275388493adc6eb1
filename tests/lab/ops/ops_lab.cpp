// Device operations against a simulated switch: what the user sees (boxes, rows)
// and what the switch received.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "devices/device_tables.h"
#include "devices/list_notifications.h"
#include "devices/row_display.h"
#include "lab/devices/lab_app.h"
#include "res/change_password.h"
#include "res/configuration_set.h"
#include "res/dhcp_refresh.h"

namespace quorix::lab {
namespace {

constexpr const char* kSetOk = "Set Successful";

std::vector<std::string> OneSwitch(std::vector<std::string> keys) {
  std::vector<std::string> a = {"--count",  "1",  "--first-ip", "10.77.1.1",
                                "--prefix", "16", "--set",      "password=secret"};
  for (auto& k : keys) {
    a.push_back("--set");
    a.push_back(k);
  }
  return a;
}

class OpsLab : public ::testing::Test {
 protected:
  // Discovers the one switch and leaves its Discovery List row selected, or
  // moves it to the Monitor List and selects it there.
  void Discovered(bool monitor) {
    // The helper returns void because ASSERT_EQ needs that; a failed assertion ends this helper
    // and not the test that called it.
    app_.DiscoverAndWait();
    ASSERT_EQ(app_.discovery().GetItemCount(), 1);
    SelectOnly(app_.discovery(), 0);
    if (monitor) {
      app_.window().Click(kIdAddToMonitorButton);
      ASSERT_EQ(app_.monitor().GetItemCount(), 1);
      SelectOnly(app_.monitor(), 0);
    }
  }
  void Configure(const std::string& system, const std::string& password) {
    // The script has to be in place before the click below opens the dialog. It captures by value,
    // since it stays in the host's map after the two string references are gone. A second call
    // replaces the first script.
    app_.host->scripts["Configuration setting"] = [=](CDialog& d) {
      d.TypeText(kIdCfgSystemName, system);
      d.TypeText(kIdCfgLocation, "rack " + system);
      d.TypeText(kIdCfgPassword, password);
      d.Click(kIdCfgSet);
    };
    app_.window().Click(kIdConfigureButton);
  }
  // Boxes shown from `from` on, once replies have had time to arrive.
  std::vector<std::string> BoxesAfter(size_t from) {
    // Waits for the first new box, then pumps 300 ms more so that a surplus second box also lands
    // in the result. Callers compare the whole list, so a duplicate fails the test just as a
    // missing box does.
    app_.PumpUntil([&] { return app_.BoxCount() > from; }, milliseconds(3000));
    app_.Pump(milliseconds(300));
    auto b = app_.BoxesSince(from);
    for (auto& t : b) std::printf("box: %s\n", t.c_str());
    return b;
  }
  // The change requests (3, 7) the simulator heard, with their destination.
  static std::vector<RecordLine> Changes(const Simulator& sim) {
    std::vector<RecordLine> out;
    for (RecordLine& r : sim.Record())
      if (r.rx && r.mgmt && (r.Code() == 3 || r.Code() == 7)) out.push_back(r);
    return out;
  }

  LabApp app_;
};

TEST_F(OpsLab, ConfigurationByUnicastFromTheMonitorList) {
  Simulator sim("sw1", OneSwitch({}));
  ASSERT_TRUE(sim.running());
  Discovered(true);
  // Counted before the action, so that only boxes it causes are compared.
  size_t from = app_.BoxCount();
  Configure("core", "secret");
  EXPECT_EQ(BoxesAfter(from), std::vector<std::string>{kSetOk});
  // Discovers again before reading the row, giving the switch a chance to answer with its new name
  // and location.
  app_.DiscoverAndWait();
  EXPECT_EQ(app_.monitor().GetItemText(0, kMonSystemName), "core");
  EXPECT_EQ(app_.monitor().GetItemText(0, kMonLocation), "rack core");
  auto changes = Changes(sim);
  // Exactly one request, sent to the switch's own address, is what sets this path apart from the
  // Discovery List one below.
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].destination, "10.77.1.1:20002");
  auto options = MgmtOptions(changes[0].bytes);
  EXPECT_EQ(Text(options[2]), "core");
  EXPECT_EQ(Text(options[9]), "secret");
}

TEST_F(OpsLab, ConfigurationByBroadcastFromTheDiscoveryList) {
  Simulator sim("sw1", OneSwitch({}));
  ASSERT_TRUE(sim.running());
  Discovered(false);
  size_t from = app_.BoxCount();
  Configure("edge", "secret");
  // One box, although the request went out by broadcast and by multicast.
  EXPECT_EQ(BoxesAfter(from), std::vector<std::string>{kSetOk});
  app_.DiscoverAndWait();
  ASSERT_EQ(app_.discovery().GetItemCount(), 1);
  EXPECT_EQ(app_.discovery().GetItemText(0, kDisSystemName), "edge");
  auto changes = Changes(sim);
  // The loop at the end would pass on an empty list without checking anything, so the list must
  // hold something first. The number is left open because the request goes out more than one way.
  ASSERT_FALSE(changes.empty());
  bool broadcast = std::any_of(changes.begin(), changes.end(), [](const RecordLine& r) {
    return r.destination == "255.255.255.255:20002";
  });
  EXPECT_TRUE(broadcast);
  for (const auto& c : changes) EXPECT_NE(c.destination, "10.77.1.1:20002");
}

TEST_F(OpsLab, WrongPasswordChangesNothing) {
  Simulator sim("sw1", OneSwitch({}));
  ASSERT_TRUE(sim.running());
  Discovered(true);
  // Keeps every column, so a change to any of them by the refused request would show, not just one
  // to the name.
  auto before = Rows(app_.monitor());
  size_t from = app_.BoxCount();
  Configure("core", "wrong");
  EXPECT_EQ(BoxesAfter(from), std::vector<std::string>{"Password incorrect."});
  app_.DiscoverAndWait();
  EXPECT_EQ(Rows(app_.monitor()), before);
  // Equal rows only show that nothing moved; this pins the name that the switch started with.
  EXPECT_EQ(app_.monitor().GetItemText(0, kMonSystemName), "switch-001");
}

TEST_F(OpsLab, NewPasswordReplacesTheOldOne) {
  Simulator sim("sw1", OneSwitch({}));
  ASSERT_TRUE(sim.running());
  Discovered(true);
  app_.host->scripts["Password_change"] = [](CDialog& d) {
    d.TypeText(kIdPwdOriginal, "secret");
    d.TypeText(kIdPwdNew, "fresh1");
    d.TypeText(kIdPwdConfirm, "fresh1");
    d.Click(kIdPwdSet);
  };
  size_t from = app_.BoxCount();
  app_.window().Click(kIdChangePasswordButton);
  EXPECT_EQ(BoxesAfter(from), std::vector<std::string>{kSetOk});

  // Counted afresh for each step. With the old count, BoxesAfter would return at once and include
  // the earlier success box.
  from = app_.BoxCount();
  SelectOnly(app_.monitor(), 0);
  Configure("old", "secret");
  EXPECT_EQ(BoxesAfter(from), std::vector<std::string>{"Password incorrect."});
  from = app_.BoxCount();
  SelectOnly(app_.monitor(), 0);
  // The two attempts type different names, so the row read at the end tells which one the switch
  // took.
  Configure("new", "fresh1");
  EXPECT_EQ(BoxesAfter(from), std::vector<std::string>{kSetOk});
  app_.DiscoverAndWait();
  EXPECT_EQ(app_.monitor().GetItemText(0, kMonSystemName), "new");
}

TEST_F(OpsLab, DhcpRefreshMovesTheSwitchToItsNewAddress) {
  std::vector<std::string> args =
      OneSwitch({"ip-mode=dhcp", "revision=3", "dhcp-pool=10.77.5.1-10.77.5.2"});
  args.push_back("--add-addresses");
  args.push_back("eth0");
  Simulator sim("sw1", args);
  ASSERT_TRUE(sim.running());
  Discovered(true);
  SelectOnly(app_.monitor(), 0);
  // Calls the click handler directly, because this test depends on the refresh button's state for
  // the selected row.
  OnListClick(kIdMonitorList);
  ASSERT_TRUE(app_.window().IsWindowEnabled(kIdDhcpRefreshButton));
  app_.host->scripts["DHCP Refresh"] = [](CDialog& d) {
    d.TypeText(kIdDhcpPassword, "secret");
    d.Click(kIdDhcpApply);
  };
  size_t from = app_.BoxCount();
  app_.window().Click(kIdDhcpRefreshButton);
  EXPECT_EQ(BoxesAfter(from), std::vector<std::string>{kSetOk});
  // Leaves the switch half a second to take up its new address before it is asked again.
  app_.Pump(milliseconds(500));
  app_.DiscoverAndWait();
  for (const auto& row : Rows(app_.monitor())) std::printf("monitor: %s\n", row.at(kMonIp).c_str());
  for (const auto& row : Rows(app_.discovery()))
    std::printf("discovery: %s\n", row.at(kDisIp).c_str());
  // Accepts the new address in any row, since FindRow's result only has to be an index and not a
  // particular one.
  EXPECT_GE(FindRow(app_.monitor(), kMonIp, "10.77.5.1"), 0);
  bool refresh = false;
  for (const RecordLine& r : sim.Record()) {
    // Changes() keeps only codes 3 and 7, so the record is searched here by raw bytes. The size
    // test must come before bytes[11] is read.
    if (r.rx && r.mgmt && r.bytes.size() >= 12 && r.bytes[3] == 1 && r.bytes[11] == 6)
      refresh = true;
  }
  EXPECT_TRUE(refresh);
}

}  // namespace
}  // namespace quorix::lab
