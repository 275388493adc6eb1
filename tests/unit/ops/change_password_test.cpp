/*
 * Drives the change-password operation from the dialog to the datagram it sends. A test puts
 * switches in the lists, selects some and hands over a script that types and clicks while the
 * dialog is open. What follows is read from the recorded sends, the recorded message boxes and the
 * state the operation leaves for the answer. The cases cover the layout, the choice between
 * unicast and broadcast, the options a switch accepts, and the refusals.
 */
#include "ops/change_password.h"

#include "ops/device_operations.h"
#include "ops_fixture.h"
#include "res/change_password.h"

namespace quorix::test {
namespace {

// The same MAC as the text "001122334455" used for the switches below, in the binary form the
// header carries.
const std::vector<uint8_t> kMacA = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};

class PasswordDialog : public OpsFixture {
 protected:
  // The script has to be in place before OnChangePassword is called, because the host plays it
  // from inside that call.
  void Run(ScriptedDialogHost::Script script) {
    host_.script = std::move(script);
    OnChangePassword();
  }
  // Box 1016 takes the current password, 1021 the new one and 1023 its confirmation. Typing
  // replaces what a box held, so a script may call this more than once.
  static void Type(CDialog& d, const char* original, const char* fresh, const char* confirm) {
    d.TypeText(1016, original);
    d.TypeText(1021, fresh);
    d.TypeText(1023, confirm);
  }
};

TEST(ChangePasswordResource, ThreeMaskedBoxesAndNoKeyButtons) {
  const DialogTemplate& t = ChangePasswordTemplate();
  EXPECT_EQ(t.title, "Password_change");
  EXPECT_EQ(t.fontFace, "Arial");
  EXPECT_EQ(t.fontPoints, 8);
  EXPECT_EQ(t.cx, 370);
  EXPECT_EQ(t.cy, 74);
  EXPECT_EQ(t.keys, KeyRule::ToFocusedControl);
  const std::map<int, std::string> texts = {{1115, "New password"},
                                            {1116, "Confirm password"},
                                            {1117, "Original password"},
                                            {1032, "Set"},
                                            {1015, "Cancel"}};
  int boxes = 0;
  for (const auto& c : t.controls) {
    // Controls outside the map, such as the edit boxes, have no text to compare and skip this
    // check.
    auto it = texts.find(c.id);
    if (it != texts.end()) {
      EXPECT_EQ(c.text, it->second) << c.id;
    }
    // A default button would let Enter press Set; here it must go to the focused control instead.
    EXPECT_NE(c.kind, ControlKind::DefPushButton);
    if (c.id == 1021 || c.id == 1023 || c.id == 1016) {
      ++boxes;
      EXPECT_EQ(c.limit, 12);
      // Both style bits must be set. Other bits are masked out and may differ.
      EXPECT_EQ(c.style & (kStylePassword | kStyleMyEdit), kStylePassword | kStyleMyEdit);
    }
  }
  // Without the count, a box missing from the template would go unnoticed, as the loop checks only
  // what it finds.
  EXPECT_EQ(boxes, 3);
}

TEST_F(PasswordDialog, SendsCurrentThenNewPasswordByUnicast) {
  AddMonitored(Switch("001122334455", "10.1.2.3"));
  Select(monitorList_, {0});
  // Fixes the next sequence number, so the header can be compared with a known 7.
  ResetSetSequence(7);
  Run([](CDialog& d) {
    Type(d, "old", "fresh1", "fresh1");
    d.Click(1032);
    EXPECT_TRUE(d.IsEnded());
  });
  ASSERT_EQ(sender_.sent.size(), 1u);
  EXPECT_EQ(sender_.sent[0].kind, SendKind::Unicast);
  EXPECT_EQ(sender_.sent[0].ip, Ip("10.1.2.3"));
  ExpectChangeHeader(sender_.sent[0].bytes, 7, kMacA, 0, 0, 7);
  auto options = OptionsOf(sender_.sent[0].bytes);
  // Order is part of the check: option 9 with the current password comes before option 8 with the
  // new one.
  EXPECT_EQ(TypesOf(options), (std::vector<uint16_t>{9, 8}));
  EXPECT_EQ(Find(options, 9)->Text(), "old");
  EXPECT_EQ(Find(options, 8)->Text(), "fresh1");
  // The operation also leaves the target MAC, as text, and the new password behind after sending.
  EXPECT_STREQ(Pending().setTargetMacText, "001122334455");
  EXPECT_STREQ(PasswordRequest().newPassword, "fresh1");
  EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(PasswordDialog, SettableBitsGateBothOptions) {
  DeviceRecord r = Switch("001122334455", "10.1.2.3");
  AllowOptions(r, {9});
  AddMonitored(r);
  Select(monitorList_, {0});
  auto script = [](CDialog& d) {
    Type(d, "old", "fresh1", "fresh1");
    d.Click(1032);
  };
  Run(script);
  // The second run changes the record in the table itself, because that is where the operation
  // looks up the selected switch.
  AllowOptions(MonitorTable().slot[0], {1, 2, 3});
  Run(script);
  ASSERT_EQ(sender_.sent.size(), 2u);
  EXPECT_EQ(TypesOf(OptionsOf(sender_.sent[0].bytes)), (std::vector<uint16_t>{9}));
  // With neither 8 nor 9 allowed, a request still goes out, but it is a bare header without
  // options.
  EXPECT_EQ(sender_.sent[1].bytes.size(), kHeaderSize);
}

TEST_F(PasswordDialog, InputFailuresKeepTheDialogOpen) {
  AddMonitored(Switch("001122334455", "10.1.2.3"));
  Select(monitorList_, {0});
  Run([](CDialog& d) {
    // The two entries differ only in case, so the comparison must be case-sensitive.
    Type(d, "old", "Secret", "secret");
    d.Click(1032);
    // Now the confirmation matches, and it is the empty current password that fails the length
    // rule.
    Type(d, "", "fresh", "fresh");
    d.Click(1032);
    // A 13th character cannot be typed.
    d.TypeText(1021, "abcdefghijklm");
    d.TypeText(1023, "abcdefghijklm");
    d.TypeText(1016, "abcdefghijklm");
    EXPECT_EQ(d.GetDlgItemText(1021), "abcdefghijkl");
    EXPECT_EQ(d.GetDlgItemText(1023), "abcdefghijkl");
    EXPECT_EQ(d.GetDlgItemText(1016), "abcdefghijkl");
    EXPECT_FALSE(d.IsEnded());
    // Enter and Escape never end it.
    d.Click(kIdOkButton);
    d.Click(kIdCancelButton);
    EXPECT_FALSE(d.IsEnded());
  });
  // Two clicks on Set give two boxes. The 13-character texts were cut to 12 while typing and never
  // submitted, so they add none.
  ASSERT_EQ(boxes_.shown.size(), 2u);
  EXPECT_EQ(boxes_.shown[0].text, "Confirm password fail");
  EXPECT_EQ(boxes_.shown[1].text, "Password must be 1-12 characters length.");
  for (const BoxRequest& b : boxes_.shown) {
    EXPECT_EQ(b.caption, "Error");
    EXPECT_EQ(b.icon, BoxIcon::Error);
    // The box belongs to the open dialog, neither to the main window nor to nobody.
    EXPECT_NE(b.owner, static_cast<CWnd*>(&window_));
    EXPECT_NE(b.owner, nullptr);
  }
  EXPECT_TRUE(sender_.sent.empty());
}

TEST_F(PasswordDialog, LoaderModeIsRefusedBeforeTheDialogInEitherList) {
  DeviceRecord r = Switch("001122334455", "10.1.2.3");
  r.loaderMode = kLoaderMode;
  AddMonitored(r);
  AddDiscovered(r);
  // Fails the test if a dialog opens at all: the refusal has to come first.
  host_.script = [](CDialog&) { ADD_FAILURE() << "no dialog may open"; };
  Select(monitorList_, {0});
  OnChangePassword();
  // Clears the first selection so that the second call sees only the discovery list's.
  monitorList_.SetItemState(0, 0, kStateSelected);
  Select(discoveryList_, {0});
  OnChangePassword();
  ASSERT_EQ(boxes_.shown.size(), 2u);
  for (const BoxRequest& b : boxes_.shown) {
    EXPECT_EQ(b.text, "Agent is in loader mode, it can't change password");
    EXPECT_EQ(b.caption, "Error");
    EXPECT_EQ(b.icon, BoxIcon::Error);
    // No dialog exists yet, so here the main window owns the box.
    EXPECT_EQ(b.owner, static_cast<CWnd*>(&window_));
  }
  EXPECT_TRUE(host_.titles.empty());
  EXPECT_TRUE(sender_.sent.empty());
}

TEST_F(PasswordDialog, SwitchInBothListsSelectedInBothGoesByBroadcast) {
  DeviceRecord r = Switch("001122334455", "10.1.2.3");
  AddMonitored(r);
  AddDiscovered(r);
  Select(monitorList_, {0});
  Select(discoveryList_, {0});
  Run([](CDialog& d) {
    Type(d, "old", "fresh1", "fresh1");
    d.Click(1032);
  });
  // One click on Set produces two datagrams, a broadcast and then a multicast, and no unicast,
  // although the switch is monitored and has an address.
  ASSERT_EQ(sender_.sent.size(), 2u);
  EXPECT_EQ(sender_.sent[0].kind, SendKind::Broadcast);
  EXPECT_EQ(sender_.sent[1].kind, SendKind::Multicast);
  ExpectChangeHeader(sender_.sent[0].bytes, 3, kMacA);
}

TEST_F(PasswordDialog, UnicastFailureTextEndsWithAFullStop) {
  AddMonitored(Switch("001122334455", "10.1.2.3"));
  Select(monitorList_, {0});
  sender_.failUnicast = true;
  Run([](CDialog& d) {
    Type(d, "old", "fresh1", "fresh1");
    d.Click(1032);
    // A failed send still closes the dialog; the error is told in a box without an owner.
    EXPECT_TRUE(d.IsEnded());
  });
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text, "Unicast set send error.");
  EXPECT_EQ(boxes_.shown[0].caption, "Error");
  EXPECT_EQ(boxes_.shown[0].owner, nullptr);
}

}  // namespace
}  // namespace quorix::test
