/*
 * Runs the configuration dialog from its template down to the datagrams it produces, with a
 * scripted host in place of a window and recorders in place of the network and the message boxes.
 * A test adds switch records to the monitor or discovery list, selects a row and then calls Run,
 * which stores a script and starts OnConfigureSettings; the script acts on the dialog while it is
 * open. The selection has to be made before Run, because it is checked before a dialog opens.
 * Afterwards the test reads the recorded datagrams, the boxes shown and the pending set target.
 * The recorders aren't cleared between two Runs, so a second Run adds to the results of the first.
 */
#include "ops/configuration_set.h"

#include "devices/row_display.h"
#include "ops/device_operations.h"
#include "ops_fixture.h"
#include "res/configuration_set.h"

namespace quorix::test {
namespace {

// Byte forms of the MAC texts 001122334455 and 001122334466 used for the records, as a change
// header is expected to carry them.
const std::vector<uint8_t> kMacA = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
const std::vector<uint8_t> kMacB = {0x00, 0x11, 0x22, 0x33, 0x44, 0x66};

class ConfigurationDialog : public OpsFixture {
 protected:
  // The Monitor List's switch at 10.1.2.3, selected.
  int MonitoredSelected(DeviceRecord r) {
    // The slot indexes the monitor table and the row indexes the list control. The slot is
    // returned so that a test can look at the record after the dialog has closed.
    int slot = AddMonitored(r);
    Select(monitorList_, {monitorList_.GetItemCount() - 1});
    return slot;
  }
  void Run(ScriptedDialogHost::Script script) {
    host_.script = std::move(script);
    OnConfigureSettings();
  }
};

// Checks the dialog's static description without opening it: identifiers, kinds, captions, text
// limits, styles and placement. Scripts in the other tests address controls by these numbers, so a
// changed number breaks them too.
TEST(ConfigurationSetResource, TemplateKeepsKeysAtTheFocusedControl) {
  const DialogTemplate& t = ConfigurationSetTemplate();
  EXPECT_EQ(t.title, "Configuration setting");
  EXPECT_EQ(t.fontFace, "Arial");
  EXPECT_EQ(t.fontPoints, 8);
  EXPECT_EQ(t.cx, 398);
  EXPECT_EQ(t.cy, 127);
  // Enter in any box neither sends nor closes: no key reaches a button.
  EXPECT_EQ(t.keys, KeyRule::ToFocusedControl);
  std::map<int, const ControlTemplate*> byId;
  for (const auto& c : t.controls) {
    EXPECT_NE(c.kind, ControlKind::DefPushButton) << c.id;
    // Controls without an identifier all share kNoId and would overwrite one another in the map,
    // so they are left out.
    if (c.id != kNoId) byId[c.id] = &c;
  }
  struct Expect {
    int id;
    ControlKind kind;
    const char* text;
    int limit;
  } expected[] = {
      {1024, ControlKind::Edit, "", 0},
      {1028, ControlKind::Edit, "", 0},
      {1033, ControlKind::IpAddress, "", 0},
      {1036, ControlKind::IpAddress, "", 0},
      {1034, ControlKind::IpAddress, "", 0},
      {1035, ControlKind::IpAddress, "", 0},
      {1027, ControlKind::Edit, "", 15},
      {1031, ControlKind::Edit, "", 30},
      {1032, ControlKind::Edit, "", 4},
      {1022, ControlKind::Edit, "", 12},
      {1130, ControlKind::AutoRadio, "Static", 0},
      {1131, ControlKind::AutoRadio, "DHCP", 0},
      {1138, ControlKind::AutoRadio, "Bootp", 0},
      {1011, ControlKind::PushButton, "Set", 0},
      {1015, ControlKind::PushButton, "Cancel", 0},
      {1115, ControlKind::Label, "Product name", 0},
      {1116, ControlKind::Label, "MAC Address", 0},
      {1117, ControlKind::Label, "IP Address", 0},
      {1118, ControlKind::Label, "Subnet mask", 0},
      {1119, ControlKind::Label, "Gateway", 0},
      {1120, ControlKind::Label, "Set trap to", 0},
      {1121, ControlKind::Label, "System name", 0},
      {1122, ControlKind::GroupBox, "IP Mode", 0},
      {1127, ControlKind::Label, "Location", 0},
      {1128, ControlKind::Label, "Password", 0},
  };
  for (const Expect& e : expected) {
    // This must be an ASSERT: for a missing identifier, byId[e.id] below would insert a null
    // pointer and then dereference it.
    ASSERT_TRUE(byId.count(e.id)) << e.id;
    EXPECT_EQ(byId[e.id]->kind, e.kind) << e.id;
    EXPECT_EQ(byId[e.id]->text, e.text) << e.id;
    EXPECT_EQ(byId[e.id]->limit, e.limit) << e.id;
  }
  EXPECT_TRUE(byId[1024]->style & kStyleReadOnly);
  EXPECT_TRUE(byId[1028]->style & kStyleReadOnly);
  // Comparing with the full mask requires both style bits; a plain truth test would pass with just
  // one of them set.
  EXPECT_EQ(byId[1022]->style & (kStylePassword | kStyleMyEdit), kStylePassword | kStyleMyEdit);
  // Right and bottom edges must stay within 398 by 127. A control at x 390 with a width of 10
  // would end at 400 and fail.
  for (const auto& c : t.controls) {
    EXPECT_LE(c.rect.x + c.rect.cx, t.cx) << c.id;
    EXPECT_LE(c.rect.y + c.rect.cy, t.cy) << c.id;
  }
}

TEST_F(ConfigurationDialog, OpensWithTheSwitchsValues) {
  DeviceRecord r = Switch("001122334455", "10.1.2.3");
  std::strcpy(r.gatewayText, "not an address");
  MonitoredSelected(r);
  Run([](CDialog& d) {
    // The record stores the name as QV_LN24_G; the box shows its display form.
    EXPECT_EQ(d.GetDlgItemText(1024), "QV-LN24/G");
    EXPECT_EQ(d.GetDlgItemText(1028), "001122334455");
    EXPECT_EQ(d.GetDlgItemText(1027), "edge");
    EXPECT_EQ(d.GetDlgItemText(1031), "hall");
    EXPECT_EQ(d.GetDlgItemText(1032), "300");
    EXPECT_EQ(d.GetIpAddress(1033), Ip("10.1.2.3"));
    EXPECT_EQ(d.GetIpAddress(1036), Ip("255.255.255.0"));
    EXPECT_EQ(d.GetIpAddress(1034), Ip("255.255.255.255"));
    // The address box 1035 and the "Set trap to" label exist in the template, but the dialog hides
    // them both.
    EXPECT_FALSE(d.IsWindowVisible(1035));
    EXPECT_FALSE(d.IsWindowVisible(1120));
    EXPECT_TRUE(d.IsDlgButtonChecked(1130));
    EXPECT_FALSE(d.IsDlgButtonChecked(1131));
    EXPECT_FALSE(d.IsDlgButtonChecked(1138));
    // With nothing restricted in the record and the mode static, every control that takes input is
    // enabled.
    for (int id : {1130, 1131, 1138, 1033, 1036, 1034, 1027, 1031, 1032, 1022})
      EXPECT_TRUE(d.IsWindowEnabled(id)) << id;
    EXPECT_EQ(d.TextLimit(1027), 15);
    EXPECT_EQ(d.TextLimit(1031), 30);
    EXPECT_EQ(d.TextLimit(1022), 12);
    EXPECT_EQ(d.TextLimit(1032), 4);
  });
  EXPECT_EQ(host_.titles, std::vector<std::string>{"Configuration setting"});
}

TEST_F(ConfigurationDialog, StaticSwitchSendsEveryFieldByUnicast) {
  int slot = MonitoredSelected(Switch("001122334455", "10.1.2.3"));
  // Fixes the number that the header check below expects.
  ResetSetSequence(41);
  Run([](CDialog& d) {
    d.TypeText(1027, "core");
    d.TypeText(1031, "rack 2");
    d.TypeText(1022, "secret");
    d.SetIpField(1033, 3, "9");
    d.TypeText(1032, "0120");
    d.Click(1011);
    EXPECT_TRUE(d.IsEnded());
    // The Set button has its own identifier, 1011, but closes the dialog with the usual OK result.
    EXPECT_EQ(d.Result(), kIdOkButton);
  });
  ASSERT_EQ(sender_.sent.size(), 1u);
  const Sent& s = sender_.sent[0];
  EXPECT_EQ(s.kind, SendKind::Unicast);
  // The datagram goes to the address the switch has now, not to the new one it carries.
  EXPECT_EQ(s.ip, Ip("10.1.2.3"));
  // Command 7 is the unicast change for a switch that isn't in loader mode. In loader mode it is
  // 14, and for a switch from the discovery list it is 3.
  ExpectChangeHeader(s.bytes, 7, kMacA, 0, 0, 41);
  auto options = OptionsOf(s.bytes);
  // The list is compared in the order sent: the password comes first, and the gateway (6) goes
  // before the subnet mask (5).
  EXPECT_EQ(TypesOf(options), (std::vector<uint16_t>{9, 1, 2, 3, 4, 6, 5, 10, 22}));
  EXPECT_EQ(Find(options, 9)->Text(), "secret");
  // The product name goes out in the form the box shows.
  EXPECT_EQ(Find(options, 1)->Text(), "QV-LN24/G");
  EXPECT_EQ(Find(options, 2)->Text(), "core");
  EXPECT_EQ(Find(options, 3)->Text(), "rack 2");
  EXPECT_EQ(Find(options, 4)->U32(), Ip("10.1.2.9"));
  EXPECT_EQ(Find(options, 6)->U32(), Ip("10.1.2.254"));
  EXPECT_EQ(Find(options, 5)->U32(), Ip("255.255.255.0"));
  // The IP mode takes two bytes here, 0 and 0 for static; DHCP gives 0 and 1.
  EXPECT_EQ(Find(options, 10)->value, (std::vector<uint8_t>{0, 0}));
  // The typed "0120" is read as decimal 120. Read as octal because of its leading zero, it would
  // have become 80.
  EXPECT_EQ(Find(options, 22)->U32(), 120u);
  EXPECT_STREQ(Pending().setTargetMacText, "001122334455");
  EXPECT_EQ(Pending().setTargetIp, Ip("10.1.2.9"));
  // The request counted as a poll of the switch.
  EXPECT_EQ(MonitorTable().slot[slot].answered, 0u);
  EXPECT_TRUE(boxes_.shown.empty());
}

// Choosing DHCP must override whatever the address boxes hold. The three address options are still
// sent, but with the value 0.
TEST_F(ConfigurationDialog, StaticToDhcpDisablesAndZeroesTheAddresses) {
  MonitoredSelected(Switch("001122334455", "10.1.2.3"));
  Run([](CDialog& d) {
    d.TypeText(1022, "pw");
    d.Click(1131);
    EXPECT_TRUE(d.IsDlgButtonChecked(1131));
    EXPECT_FALSE(d.IsDlgButtonChecked(1130));
    for (int id : {1033, 1036, 1034}) EXPECT_FALSE(d.IsWindowEnabled(id)) << id;
    // Unread while DHCP is chosen: a refused address raises nothing.
    d.ClearIpAddress(1033);
    d.Click(1011);
  });
  EXPECT_TRUE(boxes_.shown.empty());
  ASSERT_EQ(sender_.sent.size(), 1u);
  auto options = OptionsOf(sender_.sent[0].bytes);
  EXPECT_EQ(TypesOf(options), (std::vector<uint16_t>{9, 1, 2, 3, 4, 6, 5, 10, 22}));
  EXPECT_EQ(Find(options, 4)->U32(), 0u);
  EXPECT_EQ(Find(options, 6)->U32(), 0u);
  EXPECT_EQ(Find(options, 5)->U32(), 0u);
  EXPECT_EQ(Find(options, 10)->value, (std::vector<uint8_t>{0, 1}));
}

// The record starts in Bootp, so the address boxes open disabled. Choosing Static enables them
// with the recorded values still in place, and these are sent without having been retyped.
TEST_F(ConfigurationDialog, DhcpSwitchBackToStaticSendsTheEnteredAddresses) {
  DeviceRecord r = Switch("001122334455", "10.1.2.3");
  r.ipMode = kIpBootp;
  MonitoredSelected(r);
  Run([](CDialog& d) {
    EXPECT_TRUE(d.IsDlgButtonChecked(1138));
    EXPECT_FALSE(d.IsWindowEnabled(1033));
    d.Click(1130);
    for (int id : {1033, 1036, 1034}) EXPECT_TRUE(d.IsWindowEnabled(id)) << id;
    d.TypeText(1022, "pw");
    d.Click(1011);
  });
  ASSERT_EQ(sender_.sent.size(), 1u);
  auto options = OptionsOf(sender_.sent[0].bytes);
  EXPECT_EQ(Find(options, 4)->U32(), Ip("10.1.2.3"));
  EXPECT_EQ(Find(options, 10)->value, (std::vector<uint8_t>{0, 0}));
}

// In loader mode only the addresses can be edited. Set works without a password here, whereas a
// switch in normal mode is refused until one is typed.
TEST_F(ConfigurationDialog, LoaderModeDisablesTheEditsAndUsesCommand14) {
  DeviceRecord r = Switch("001122334455", "10.1.2.3");
  r.loaderMode = kLoaderMode;
  MonitoredSelected(r);
  Run([](CDialog& d) {
    for (int id : {1130, 1131, 1138, 1027, 1031, 1032, 1022})
      EXPECT_FALSE(d.IsWindowEnabled(id)) << id;
    EXPECT_EQ(d.GetDlgItemText(1032), "300");  // a known value still shows
    d.Click(1011);
  });
  ASSERT_EQ(sender_.sent.size(), 1u);
  ExpectChangeHeader(sender_.sent[0].bytes, 14, kMacA);
  auto options = OptionsOf(sender_.sent[0].bytes);
  // The password option is present but has no content. The ASSERT keeps the next line from
  // dereferencing null.
  ASSERT_NE(Find(options, 9), nullptr);
  EXPECT_TRUE(Find(options, 9)->value.empty());
  // The interval is shown as 300 in its disabled box, yet it isn't sent.
  EXPECT_EQ(Find(options, 22), nullptr);
}

// Without option 10 no mode button can be used or is checked, yet the addresses stay editable and
// are still validated, unlike under DHCP, where they go unread.
TEST_F(ConfigurationDialog, NoIpModeBitsLeaveTheButtonsOffButCheckTheAddresses) {
  DeviceRecord r = Switch("001122334455", "10.1.2.3");
  AllowOptions(r, {1, 2, 3, 4, 5, 6, 9, 22});
  MonitoredSelected(r);
  Run([](CDialog& d) {
    for (int id : {1130, 1131, 1138}) {
      EXPECT_FALSE(d.IsWindowEnabled(id)) << id;
      EXPECT_FALSE(d.IsDlgButtonChecked(id)) << id;
    }
    // With a password in place, the bad address is the one thing wrong at the first Set.
    d.TypeText(1022, "pw");
    d.SetIpField(1033, 0, "127");
    d.Click(1011);
    // A refused Set leaves the dialog open with all input as typed, so the correction below needs
    // to touch just the address.
    EXPECT_FALSE(d.IsEnded());
    EXPECT_EQ(d.GetIpField(1033, 0), "127");
    EXPECT_EQ(d.GetDlgItemText(1022), "pw");
    d.SetIpField(1033, 0, "10");
    d.SetIpField(1033, 3, "7");
    d.Click(1011);
  });
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text, "Invalid IP address.");
  EXPECT_EQ(boxes_.shown[0].caption, " Error");
  EXPECT_EQ(boxes_.shown[0].icon, BoxIcon::Error);
  EXPECT_NE(boxes_.shown[0].owner, nullptr);
  EXPECT_NE(boxes_.shown[0].owner, static_cast<CWnd*>(&window_));  // the dialog owns it
  ASSERT_EQ(sender_.sent.size(), 1u);
  auto options = OptionsOf(sender_.sent[0].bytes);
  // The IP mode (10) is missing from the list, while the group interval (22), which this record
  // allows, is sent.
  EXPECT_EQ(TypesOf(options), (std::vector<uint16_t>{9, 1, 2, 3, 4, 6, 5, 22}));
  EXPECT_EQ(Find(options, 4)->U32(), Ip("10.1.2.7"));
}

// With option 9 but not 8 in the record, Static and DHCP can be chosen and Bootp can't.
TEST_F(ConfigurationDialog, BitNineOffersStaticAndDhcpOnly) {
  DeviceRecord r = Switch("001122334455", "10.1.2.3");
  AllowOptions(r, {1, 2, 3, 4, 5, 6, 9, 10});
  r.ipMode = kIpDhcp;
  MonitoredSelected(r);
  Run([](CDialog& d) {
    EXPECT_TRUE(d.IsDlgButtonChecked(1131));
    EXPECT_FALSE(d.IsWindowEnabled(1138));
    EXPECT_TRUE(d.IsWindowEnabled(1130));
    for (int id : {1033, 1036, 1034}) EXPECT_FALSE(d.IsWindowEnabled(id)) << id;
  });
  // The script ends without pressing Set, so opening the dialog alone must not send anything.
  EXPECT_TRUE(sender_.sent.empty());
}

// Two different reasons keep the interval from being sent: a switch that reports none leaves the
// box visible but disabled and empty, while the setting turned off hides the box together with its
// label.
TEST_F(ConfigurationDialog, GroupIntervalBoxFollowsTheOptionAndTheRecord) {
  DeviceRecord r = Switch("001122334455", "10.1.2.3");
  r.groupInterval = -1;
  MonitoredSelected(r);
  Run([](CDialog& d) {
    EXPECT_TRUE(d.IsWindowVisible(1032));
    EXPECT_FALSE(d.IsWindowEnabled(1032));
    EXPECT_EQ(d.GetDlgItemText(1032), "");
    d.TypeText(1022, "pw");
    d.Click(1011);
  });
  ASSERT_EQ(sender_.sent.size(), 1u);
  EXPECT_EQ(Find(OptionsOf(sender_.sent[0].bytes), 22), nullptr);

  CurrentSettings().multicast_interface_on_off = 0;
  // Giving the record a known interval leaves the setting as the sole reason for hiding the box in
  // the second Run.
  MonitorTable().slot[0].groupInterval = 300;
  Run([](CDialog& d) {
    EXPECT_FALSE(d.IsWindowVisible(1032));
    EXPECT_FALSE(d.IsWindowVisible(kIdCfgGroupIntervalLabel));
    d.TypeText(1022, "pw");
    d.TypeText(1032, "12a");  // hidden and never read
    d.Click(1011);
  });
  EXPECT_TRUE(boxes_.shown.empty());
  ASSERT_EQ(sender_.sent.size(), 2u);
  EXPECT_EQ(Find(OptionsOf(sender_.sent[1].bytes), 22), nullptr);
}

// Each Set checks again from the start and stops at the first failure, so one press shows one
// message. The first press has both a bad name and an empty password, but reports the name alone.
TEST_F(ConfigurationDialog, FailedCheckKeepsTheInputAndTheNextSetStartsOver) {
  MonitoredSelected(Switch("001122334455", "10.1.2.3"));
  Run([](CDialog& d) {
    d.TypeText(1027, "a:b");
    d.TypeText(1022, "");
    d.Click(1011);
    d.TypeText(1027, "ab");
    d.Click(1011);
    d.TypeText(1022, "pw");
    // One below the lowest accepted interval: 0 or 120 to 1225 would pass.
    d.TypeText(1032, "119");
    d.Click(1011);
    EXPECT_FALSE(d.IsEnded());
    EXPECT_EQ(d.GetDlgItemText(1027), "ab");
    EXPECT_EQ(d.GetDlgItemText(1032), "119");
  });
  ASSERT_EQ(boxes_.shown.size(), 3u);
  EXPECT_EQ(boxes_.shown[0].text, "Please input valid system name.");
  EXPECT_EQ(boxes_.shown[1].text, "Password must be 1-12 characters length.");
  EXPECT_EQ(boxes_.shown[2].text,
            "Group Interval value must between 120-1225\n0 means disable switch group interval");
  EXPECT_TRUE(sender_.sent.empty());
  // None of the three presses succeeded, so the dialog is still open when the script runs out.
  EXPECT_TRUE(host_.stillOpenAfterScript);
}

TEST_F(ConfigurationDialog, DuplicateAddressOfAnotherMonitoredSwitch) {
  MonitoredSelected(Switch("001122334455", "10.1.2.3"));
  // Added after the selection was made, so the first switch stays the one being configured.
  AddMonitored(Switch("001122334466", "10.1.2.4"));
  Run([](CDialog& d) {
    d.TypeText(1022, "pw");
    d.SetIpField(1033, 3, "4");
    d.Click(1011);
  });
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text, "Duplicate IP address.");
  EXPECT_EQ(boxes_.shown[0].caption, "Setting fail");
  EXPECT_EQ(Selection().monitorRows, 2);
  EXPECT_EQ(Selection().discoveryRows, 0);
  EXPECT_TRUE(sender_.sent.empty());
}

// One selected row in each list isn't refused as a double selection; the discovered switch is the
// one configured. It is reached by broadcast and then multicast instead of unicast.
TEST_F(ConfigurationDialog, RowSelectedInEachListConfiguresTheDiscoveredSwitch) {
  AddMonitored(Switch("001122334455", "10.1.2.3"));
  AddDiscovered(Switch("001122334466", "10.1.2.8"));
  Select(monitorList_, {0});
  Select(discoveryList_, {0});
  Run([](CDialog& d) {
    EXPECT_EQ(d.GetDlgItemText(1028), "001122334466");
    d.TypeText(1022, "pw");
    d.Click(1011);
  });
  ASSERT_EQ(sender_.sent.size(), 2u);
  EXPECT_EQ(sender_.sent[0].kind, SendKind::Broadcast);
  EXPECT_EQ(sender_.sent[1].kind, SendKind::Multicast);
  ExpectChangeHeader(sender_.sent[0].bytes, 3, kMacB);
  // Both datagrams are identical, header included, so they share one sequence number.
  EXPECT_EQ(sender_.sent[0].bytes, sender_.sent[1].bytes);
  EXPECT_FALSE(Selection().inMonitorList);
  // Every monitored switch counted a poll.
  EXPECT_EQ(MonitorTable().slot[0].answered, 0u);
}

// A failed send doesn't count as a failed check: the dialog closes anyway, the box has no owner
// window, and the pending target stays set.
TEST_F(ConfigurationDialog, SendFailuresAreShownWithoutOwnerAndTheDialogCloses) {
  MonitoredSelected(Switch("001122334455", "10.1.2.3"));
  sender_.failUnicast = true;
  Run([](CDialog& d) {
    d.TypeText(1022, "pw");
    d.Click(1011);
    EXPECT_TRUE(d.IsEnded());
  });
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text, "Unicast set send error");
  EXPECT_EQ(boxes_.shown[0].caption, "Error");
  EXPECT_EQ(boxes_.shown[0].icon, BoxIcon::Error);
  EXPECT_EQ(boxes_.shown[0].owner, nullptr);
  EXPECT_STREQ(Pending().setTargetMacText, "001122334455");
}

TEST_F(ConfigurationDialog, BroadcastFailureSkipsTheMulticast) {
  AddDiscovered(Switch("001122334466", "10.1.2.8"));
  Select(discoveryList_, {0});
  sender_.failBroadcast = true;
  Run([](CDialog& d) {
    d.TypeText(1022, "pw");
    d.Click(1011);
  });
  // The fake sender records an attempt even when it is told to fail, so one entry means that the
  // multicast was never tried.
  ASSERT_EQ(sender_.sent.size(), 1u);
  EXPECT_EQ(sender_.sent[0].kind, SendKind::Broadcast);
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text, "UDP set send error");
  EXPECT_EQ(boxes_.shown[0].owner, nullptr);

  sender_.failBroadcast = false;
  sender_.failMulticast = true;
  Run([](CDialog& d) {
    d.TypeText(1022, "pw");
    d.Click(1011);
  });
  // The count includes the box from the first Run. This time the broadcast succeeds and the
  // multicast fails, with the same text.
  ASSERT_EQ(boxes_.shown.size(), 2u);
  EXPECT_EQ(boxes_.shown[1].text, "UDP set send error");
}

TEST_F(ConfigurationDialog, CancelAndStrayOkOrCancelCommandsSendNothing) {
  MonitoredSelected(Switch("001122334455", "10.1.2.3"));
  Run([](CDialog& d) {
    d.TypeText(1022, "pw");
    // What Enter and Escape would send if they acted as default and cancel keys.
    d.Click(kIdOkButton);
    d.Click(kIdCancelButton);
    EXPECT_FALSE(d.IsEnded());
    // The dialog's own Cancel button is 1015; the standard OK and Cancel identifiers clicked above
    // have no effect. Its result is still the standard cancel value.
    d.Click(1015);
    EXPECT_TRUE(d.IsEnded());
    EXPECT_EQ(d.Result(), kIdCancelButton);
  });
  EXPECT_TRUE(sender_.sent.empty());
  EXPECT_TRUE(boxes_.shown.empty());
}

// Both refusals come before any dialog is created, first with no row selected and then with two.
TEST_F(ConfigurationDialog, SelectionCheckMessages) {
  AddMonitored(Switch("001122334455", "10.1.2.3"));
  AddMonitored(Switch("001122334466", "10.1.2.4"));
  // The script runs just when a dialog opens, so reaching it is itself the failure.
  host_.script = [](CDialog&) { ADD_FAILURE() << "no dialog may open"; };
  OnConfigureSettings();
  Select(monitorList_, {0, 1});
  OnConfigureSettings();
  ASSERT_EQ(boxes_.shown.size(), 2u);
  EXPECT_EQ(boxes_.shown[0].text, "Please select one device");
  EXPECT_EQ(boxes_.shown[1].text, "Only one device can be selected");
  for (const BoxRequest& b : boxes_.shown) {
    EXPECT_EQ(b.caption, "Error");
    EXPECT_EQ(b.icon, BoxIcon::Error);
    // The main window owns these boxes, whereas a failed check inside the dialog shows a box owned
    // by the dialog.
    EXPECT_EQ(b.owner, static_cast<CWnd*>(&window_));
  }
  EXPECT_TRUE(host_.titles.empty());
}

}  // namespace
}  // namespace quorix::test
