/*
 * Checks how the two device lists format names, find records, sort, select and switch the DHCP
 * refresh button. Replies fed as datagrams fill a table slot and a list row, while monitor records
 * are written to their slot and then drawn with ShowMonitorRow. Slot order and row order are
 * separate, so a column click rearranges rows only. Clicks and selections pass through the
 * fixture's callbacks to the real handlers.
 */
#include "devices_fixture.h"

namespace quorix::test {
namespace {

// The x ahead of QV in xQVLN372_a_b is dropped and only the first underscore turns into a slash,
// giving QV-LN372/a_b. QV_abc has no second part, yet the slash still ends it, and a name without
// QV stays as it is.
TEST(FormatProductNameTest, Table) {
  struct Case {
    const char* raw;
    const char* shown;
  } cases[] = {
      {"QV_abc_def", "QV-abc/def"},
      {"QVLN372_8P", "QV-LN372/8P"},
      {"xQVLN372_a_b", "QV-LN372/a_b"},
      {"QV_abc", "QV-abc/"},
      {"_QV_a", "-/"},
      {"Switch 8", "Switch 8"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatProductName(c.raw), c.shown) << c.raw;
}

using ListsTest = DevicesTest;

TEST_F(ListsTest, LookupsScanOnlyTheListedSlots) {
  Discovered(1);
  Discovered(2);
  EXPECT_EQ(FindDiscoveryRecord(MacText(2), LookupMode::ByMac).slot, 1);
  EXPECT_EQ(FindDiscoveryRecord("10.0.0.1", LookupMode::ByIp).slot, 0);
  SlotLookup none = FindDiscoveryRecord(MacText(3), LookupMode::ByMac);
  EXPECT_FALSE(none.found);
  // A miss reports slot 2, one past the two listed records.
  EXPECT_EQ(none.slot, 2);
  // A record beyond the row count is not looked at.
  CopyField(DiscoveryTable().slot[2].macText, MacText(3));
  EXPECT_FALSE(FindDiscoveryRecord(MacText(3), LookupMode::ByMac).found);
  EXPECT_EQ(FindDiscoveryRow(MacText(2)), 1);
  EXPECT_EQ(FindDiscoveryRow(MacText(3)), -1);
  // Monitor MAC lookups skip hand-added records without a MAC.
  MonitorTable().slot[0].ipAddress = Ip(9);
  CopyField(MonitorTable().slot[0].ipText, IpText(9));
  ShowMonitorRow(0);
  EXPECT_FALSE(FindMonitorRecord("", LookupMode::ByMac).found);
  EXPECT_TRUE(FindMonitorRecord(IpText(9), LookupMode::ByIp).found);
}

TEST_F(ListsTest, GroupIntervalColumnOnlyWhileTheOptionIsOn) {
  CurrentSettings().multicast_interface_on_off = 0;
  Reply r = Switch(1);
  Feed(r, Ip(1));
  EXPECT_EQ(Cell(discovery_, 0, kDisGroupInterval), "");
  CurrentSettings().multicast_interface_on_off = 1;
  Reply off = Switch(2);
  // Options are appended, so this reply carries 125 from Switch and then 0; the expected text
  // shows that the later value counts.
  off.GroupInterval(0);
  Feed(off, Ip(2));
  EXPECT_EQ(Cell(discovery_, 1, kDisGroupInterval), "disable");
}

TEST_F(ListsTest, ColumnClicksShareOneDirectionAndTheLastColumnOnlyFlips) {
  for (int n : {10, 2, 33}) Discovered(n);
  discovery_.UserColumnClick(kDisIp);  // first click: descending, texts compared bytewise
  EXPECT_EQ(Column(discovery_, kDisIp),
            (std::vector<std::string>{"10.0.0.33", "10.0.0.2", "10.0.0.10"}));
  monitor_.UserColumnClick(kMonGroupInterval);    // flips to descending->ascending, no sort
  discovery_.UserColumnClick(kDisGroupInterval);  // flips again, no sort
  EXPECT_EQ(Column(discovery_, kDisIp),
            (std::vector<std::string>{"10.0.0.33", "10.0.0.2", "10.0.0.10"}));
  discovery_.UserColumnClick(kDisIp);  // ascending
  EXPECT_EQ(Column(discovery_, kDisIp),
            (std::vector<std::string>{"10.0.0.10", "10.0.0.2", "10.0.0.33"}));
  // The tables keep their order.
  EXPECT_STREQ(DiscoveryTable().slot[0].ipText, "10.0.0.10");
}

TEST_F(ListsTest, StatusColumnSortsByImageAsSignedNumbers) {
  for (int n : {1, 2, 3}) Monitored(n);
  MonitorTable().slot[1].notAliveLogged = 1;
  MonitorTable().slot[1].aliveState = 2;
  ShowMonitorRow(1);
  // The marked switch has image 1 and the others -1; compared as unsigned numbers, -1 would be the
  // largest and come first.
  monitor_.UserColumnClick(kMonStatus);  // descending: 1 before -1
  EXPECT_EQ(Cell(monitor_, 0, kMonIp), "10.0.0.2");
  monitor_.UserColumnClick(kMonStatus);  // ascending: -1 first
  EXPECT_EQ(Cell(monitor_, 2, kMonIp), "10.0.0.2");
}

TEST_F(ListsTest, SelectingInOneListClearsTheOther) {
  Discovered(1);
  Discovered(2);
  Monitored(3);
  Monitored(4);
  discovery_.UserSelect({0, 1});
  monitor_.UserSelect({1});
  EXPECT_EQ(discovery_.GetSelectedCount(), 0);
  EXPECT_EQ(monitor_.SelectedRows(), std::vector<int>{1});
  discovery_.UserSelect({0});
  EXPECT_EQ(monitor_.GetSelectedCount(), 0);
  EXPECT_EQ(discovery_.SelectedRows(), std::vector<int>{0});
}

// Both switches report DHCP and differ in revision: 3 enables the button, 2 disables it.
TEST_F(ListsTest, DhcpRefreshFollowsTheOneSelectedSwitch) {
  Reply dhcp = Switch(1);
  dhcp.revision = 3;
  // Drops the static mode that Switch put in, leaving DHCP as the only mode option.
  dhcp.options.clear();
  dhcp.IpMode(kIpDhcp);
  Feed(dhcp, Ip(1));
  Reply old = dhcp;
  old.mac = Mac(2);
  old.revision = 2;
  Feed(old, Ip(2));
  window_.EnableWindow(kIdDhcpRefreshButton, false);
  discovery_.UserSelect({0});
  discovery_.UserClick();
  EXPECT_TRUE(window_.IsWindowEnabled(kIdDhcpRefreshButton));
  discovery_.UserSelect({0, 1});
  discovery_.UserClick();  // several: unchanged
  EXPECT_TRUE(window_.IsWindowEnabled(kIdDhcpRefreshButton));
  discovery_.UserSelect({1});
  discovery_.UserClick();
  EXPECT_FALSE(window_.IsWindowEnabled(kIdDhcpRefreshButton));
}

}  // namespace
}  // namespace quorix::test
