/*
 * Checks the user's actions on the Discovery List and the Monitor List: moving switches across,
 * deleting them, adding one by address and opening its web page. Each test fills the lists, makes
 * a selection as a user would, calls the operation, then compares rows, table slots and message
 * boxes. Rows can be sorted while table slots keep their own order, so an operation must find the
 * slot behind a row and close the gap it leaves.
 */
#include "devices/monitor_ops.h"
#include "devices/add_remote_ip_dialog.h"
#include "devices_fixture.h"
#include "support/recording_launcher.h"

namespace quorix::test {
namespace {

using OpsTest = DevicesTest;

// A duplicate does not stop the others: switches 1 and 3 move behind the row already there, and
// only switch 2 stays in the Discovery List, with one message.
TEST_F(OpsTest, ThreeSelectedWithTheMiddleOneMonitored) {
  for (int n : {1, 2, 3}) Discovered(n);
  Monitored(2);  // same address as the second discovered switch
  discovery_.UserSelect({0, 1, 2});
  AddToMonitorList();
  EXPECT_EQ(Texts(), std::vector<std::string>{"Duplicate ip "});
  EXPECT_EQ(boxes_.shown[0].caption, "Add fail");
  EXPECT_EQ(boxes_.shown[0].icon, BoxIcon::Error);
  EXPECT_EQ(Column(monitor_, kMonIp),
            (std::vector<std::string>{"10.0.0.2", "10.0.0.1", "10.0.0.3"}));
  EXPECT_EQ(monitor_.GetItemImage(1), -1);
  EXPECT_EQ(Column(discovery_, kDisMac), std::vector<std::string>{MacText(2)});
  // The discovery table is packed behind the row that stayed.
  EXPECT_STREQ(DiscoveryTable().slot[0].macText, MacText(2).c_str());
  EXPECT_EQ(DiscoveryTable().slot[1].macText[0], 0);
  EXPECT_EQ(MonitorTable().slot[1].aliveState, 0u);
}

TEST_F(OpsTest, TwoDiscoveredSwitchesSharingAnAddressCannotBeAdded) {
  Discovered(1);
  Reply twin = Switch(2);
  // Another switch answering from the first one's address gets its own discovery row. Adding
  // either would leave the address ambiguous, so it is refused even though the Monitor List is
  // empty.
  Feed(twin, Ip(1));
  discovery_.UserSelect({1});
  EXPECT_EQ(AddDiscoveredOnDoubleClick(), 0);
  EXPECT_EQ(Texts(), std::vector<std::string>{"Duplicate ip "});
  discovery_.UserSelect({0, 1});
  AddDiscoveredOnDoubleClick();  // two selected: nothing at all
  // Still the single box from the first double click.
  EXPECT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(monitor_.GetItemCount(), 0);
}

TEST_F(OpsTest, DoubleClickMovesOneSwitchAndShiftsTheTable) {
  for (int n : {1, 2, 3}) Discovered(n);
  discovery_.UserSelect({1});
  AddDiscoveredOnDoubleClick();
  EXPECT_EQ(Column(monitor_, kMonMac), std::vector<std::string>{MacText(2)});
  EXPECT_EQ(Column(discovery_, kDisMac), (std::vector<std::string>{MacText(1), MacText(3)}));
  // Switch 3 moves from slot 2 to slot 1, following its row.
  EXPECT_STREQ(DiscoveryTable().slot[1].macText, MacText(3).c_str());
}

TEST_F(OpsTest, DeletingRows2And5OfASortedListRemovesThoseSwitches) {
  // This is also the slot order. After sorting, rows 2 and 5 show .4 and .1, which sit in slots 2
  // and 1; deleting by row number would hit slot 5, which holds .3.
  for (int n : {5, 1, 4, 2, 6, 3}) Monitored(n);
  monitor_.UserColumnClick(kMonIp);  // descending: .6 .5 .4 .3 .2 .1
  ASSERT_EQ(Cell(monitor_, 2, kMonIp), "10.0.0.4");
  ASSERT_EQ(Cell(monitor_, 5, kMonIp), "10.0.0.1");
  monitor_.UserSelect({2, 5});
  boxes_.answers = {kIdCancel};
  DeleteMonitorItems();
  EXPECT_EQ(monitor_.GetItemCount(), 6);
  // No answer is queued for this second question, and the deletion goes ahead.
  DeleteMonitorItems();
  ASSERT_EQ(boxes_.shown.size(), 2u);
  EXPECT_EQ(boxes_.shown[1].text, "Are you sure to delete this item ?");
  EXPECT_EQ(boxes_.shown[1].caption, "Warning");
  EXPECT_EQ(boxes_.shown[1].buttons, BoxButtons::OkCancel);
  EXPECT_EQ(Column(monitor_, kMonIp),
            (std::vector<std::string>{"10.0.0.6", "10.0.0.5", "10.0.0.3", "10.0.0.2"}));
  std::vector<std::string> slots;
  // Reads one slot past the four that remain, to show that the freed tail has been cleared.
  for (int i = 0; i < 5; ++i) slots.emplace_back(MonitorTable().slot[i].ipText);
  EXPECT_EQ(slots, (std::vector<std::string>{"10.0.0.5", "10.0.0.2", "10.0.0.6", "10.0.0.3", ""}));
}

TEST_F(OpsTest, AddItemByAddress) {
  ScriptedDialogHost host;
  uint32_t typed = 0;
  // Runs each time the dialog opens. typed is captured by reference, so changing it between calls
  // changes the address entered.
  host.script = [&](CDialog& d) {
    EXPECT_EQ(d.GetWindowText(), "Remote IP");
    d.SetIpAddress(kIdRemoteIpAddress, 0);
    d.Click(kIdOkButton);  // refused, stays open
    EXPECT_FALSE(d.IsEnded());
    d.SetIpAddress(kIdRemoteIpAddress, typed);
    d.Click(kIdOkButton);
  };
  typed = Ip(40);
  AddItemByAddress();
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text, "Invalid IP address.");
  EXPECT_EQ(boxes_.shown[0].caption, " Error");
  ASSERT_EQ(monitor_.GetItemCount(), 1);
  EXPECT_EQ(Cell(monitor_, 0, kMonIp), "10.0.0.40");
  EXPECT_EQ(Cell(monitor_, 0, kMonMac), "");
  EXPECT_EQ(monitor_.GetItemImage(0), -1);
  // A record added by hand has no MAC yet; this signature tells it from one filled by a reply.
  EXPECT_EQ(MonitorTable().slot[0].signature, kHandAddedSignature);

  Discovered(41);
  typed = Ip(41);  // listed in the Discovery List
  AddItemByAddress();
  EXPECT_EQ(boxes_.shown.back().text, "Duplicate IP in monitor list or discovery list");
  EXPECT_EQ(monitor_.GetItemCount(), 1);
  EXPECT_EQ(MonitorTable().slot[1].ipAddress, 0u);

  host.script = nullptr;  // cancelled
  AddItemByAddress();
  EXPECT_EQ(monitor_.GetItemCount(), 1);
}

// The room is checked before anything is shown, so the user does not type an address that could
// not be added.
TEST_F(OpsTest, AddItemWithAFullListOpensNoDialog) {
  ScriptedDialogHost host;
  for (int n = 0; n < 256; ++n) Monitored(n);
  AddItemByAddress();
  EXPECT_EQ(host.runs, 0);
  EXPECT_EQ(Texts(), std::vector<std::string>{"out of 256 device in monitor list"});
}

TEST_F(OpsTest, AccessWebRules) {
  RecordingLauncher launcher;
  Monitored(7);
  Monitored(8);
  Discovered(1);
  struct Step {
    std::vector<int> discovery, monitor;
    const char* message;  // nullptr: the browser opens
  } steps[] = {
      {{0}, {}, "Only the devices in the monitor list can entry the web"},
      {{}, {0, 1}, "Only one device can be selected"},
      {{}, {}, "Please select one device in the monitor list"},
      {{}, {1}, nullptr},
  };
  for (const Step& s : steps) {
    boxes_.shown.clear();
    discovery_.UserSelect(s.discovery);
    monitor_.UserSelect(s.monitor);
    // Selecting in the Monitor List comes last above, so a step about the Discovery List selects
    // there once more to make it the list last used.
    if (!s.discovery.empty()) discovery_.UserSelect(s.discovery);
    AccessWeb();
    if (s.message) {
      ASSERT_EQ(Texts(), std::vector<std::string>{s.message});
      EXPECT_EQ(boxes_.shown[0].caption, "Error");
    } else {
      EXPECT_TRUE(boxes_.shown.empty());
    }
  }
  ASSERT_EQ(launcher.launched.size(), 1u);
  EXPECT_EQ(launcher.launched[0].back(), "http://10.0.0.8/");
  EXPECT_EQ(Selection().index, 1);

  // Nothing can open the page: at once (no opener) or when the opener fails.
  const std::string fail =
      "Browser web fail\nNo program could open http://10.0.0.8/ (xdg-open, from xdg-utils, and "
      "a web browser are needed).";
  boxes_.shown.clear();
  // Runs the failure callback kept from the first launch, as if the opener had started and then
  // failed. With result false the next launch fails at once, and both ways must give the same
  // message.
  launcher.failures.at(0)();
  launcher.result = false;
  AccessWebOnDoubleClick();
  EXPECT_EQ(Texts(), (std::vector<std::string>{fail, fail}));
  EXPECT_EQ(boxes_.shown[0].caption, "Error");
  // The launcher is still set to fail, yet the loader message appears, so this check comes before
  // any attempt to open the page.
  MonitorTable().slot[1].loaderMode = kLoaderMode;
  AccessWebOnDoubleClick();
  EXPECT_EQ(Texts().back(), "Agent is in loader mode,it needs firmware upgrade");
  // Text that is not exactly one dotted address gives an empty result. The leading zero is refused
  // too, since some parsers would read 010 as octal 8.
  EXPECT_EQ(WebAddressFor("10.0.0.8; rm -rf"), "");
  EXPECT_EQ(WebAddressFor("010.0.0.8"), "");
}

TEST_F(OpsTest, AccessWebRefusesAnAddressThatIsNoHost) {
  RecordingLauncher launcher;
  for (const char* text : {"0.0.0.0", "255.255.255.255", "224.0.0.1", "127.0.0.1"}) {
    SCOPED_TRACE(text);
    ClearDeviceTables();
    monitor_.DeleteAllItems();
    boxes_.shown.clear();
    Monitored(1);
    CopyField(MonitorTable().slot[0].ipText, text);  // as a Monitor List file can hold it
    // Redraws the row from the changed slot, so that the list and the table show the same address.
    ShowMonitorRow(0);
    monitor_.UserSelect({0});
    AccessWeb();
    // The message has no second line about missing programs, because the address is refused before
    // a launch is tried.
    EXPECT_EQ(Texts(), std::vector<std::string>{"Browser web fail"});
  }
  EXPECT_TRUE(launcher.launched.empty());
}

TEST_F(OpsTest, ClassifyAndResolveSelection) {
  Discovered(1);
  Discovered(2);
  Monitored(3);
  // The codes are 2 for no selection, 1 for several rows, 3 for one row in the Discovery List and
  // 4 for one in the Monitor List.
  EXPECT_EQ(ClassifySelection(), 2);
  discovery_.UserSelect({0, 1});
  EXPECT_EQ(ClassifySelection(), 1);
  discovery_.UserSelect({1});
  EXPECT_EQ(ClassifySelection(), 3);
  EXPECT_EQ(ResolveSelectedDevice(WhichList::Discovery), 1);
  monitor_.UserSelect({0});
  EXPECT_EQ(ClassifySelection(), 4);
  // The version is set after the row was drawn. Once the selection is resolved, major 2 with
  // revision 6 shows the address cell in red, while the status cell keeps the system colour.
  MonitorTable().slot[0].versionMajor = 2;
  MonitorTable().slot[0].versionRevision = 6;
  EXPECT_EQ(ResolveSelectedDevice(WhichList::Monitor), 0);
  EXPECT_EQ(monitor_.TextColour(0, kMonIp), kRed);
  EXPECT_EQ(monitor_.TextColour(0, kMonStatus), kSystemText);
}

}  // namespace
}  // namespace quorix::test
