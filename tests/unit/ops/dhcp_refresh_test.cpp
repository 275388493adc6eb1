/*
 * Tests the DHCP refresh dialog, which asks for a password and sends a switch's recorded settings
 * back to it. A test adds a record to one of the lists, selects its row and calls Run, whose
 * script presses Apply or Cancel while the dialog is open; the recorded datagrams and message
 * boxes are checked afterwards. The list decides the route: unicast from the monitor list,
 * broadcast plus multicast from the discovery list.
 */
#include "ops/dhcp_refresh.h"

#include "ops/device_operations.h"
#include "ops_fixture.h"
#include "res/dhcp_refresh.h"

namespace quorix::test {
namespace {

const std::vector<uint8_t> kMacA = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};

class DhcpDialog : public OpsFixture {
 protected:
  // The script has to be in place before OnDhcpRefresh, which runs the dialog to its end within
  // the call.
  void Run(ScriptedDialogHost::Script script) {
    host_.script = std::move(script);
    OnDhcpRefresh();
  }
  // Base record for the tests. Revision 3 matters because such a switch gets a two-byte IP mode,
  // while revision 1 gets a single byte.
  static DeviceRecord DhcpSwitch() {
    DeviceRecord r = Switch("001122334455", "10.1.2.3");
    r.ipMode = kIpDhcp;
    r.versionRevision = 3;
    return r;
  }
};

TEST(DhcpRefreshResource, StandardKeysWithApplyAsDefault) {
  const DialogTemplate& t = DhcpRefreshTemplate();
  EXPECT_EQ(t.title, "DHCP Refresh");
  EXPECT_EQ(t.fontFace, "System");
  EXPECT_EQ(t.fontPoints, 10);
  EXPECT_EQ(t.cx, 153);
  EXPECT_EQ(t.cy, 57);
  // Escape cancels, Enter presses "Apply".
  EXPECT_EQ(t.keys, KeyRule::Standard);
  // The flags start as false, so a control missing from the template fails just like one with the
  // wrong kind or text.
  bool apply = false, cancel = false, box = false;
  for (const auto& c : t.controls) {
    if (c.id == 1133) apply = c.kind == ControlKind::DefPushButton && c.text == "Apply";
    if (c.id == kIdCancelButton) cancel = c.kind == ControlKind::PushButton && c.text == "Cancel";
    if (c.id == 1132) {
      // A plain masked edit, not a CMyEdit.
      box = c.kind == ControlKind::Edit && c.limit == 12 && (c.style & kStylePassword) &&
            !(c.style & kStyleMyEdit);
    }
  }
  EXPECT_TRUE(apply);
  EXPECT_TRUE(cancel);
  EXPECT_TRUE(box);
}

// Unlike the configuration dialog, this one accepts an empty password and sends it as an option
// without content.
TEST_F(DhcpDialog, EmptyPasswordStillSendsTheRecordedSettings) {
  AddMonitored(DhcpSwitch());
  Select(monitorList_, {0});
  // 300 is above 255, so the expected sequence number can't fit in a single byte.
  ResetSetSequence(300);
  Run([](CDialog& d) {
    EXPECT_EQ(d.TextLimit(1132), 12);
    d.Click(1133);
    EXPECT_TRUE(d.IsEnded());
  });
  ASSERT_EQ(sender_.sent.size(), 1u);
  EXPECT_EQ(sender_.sent[0].kind, SendKind::Unicast);
  EXPECT_EQ(sender_.sent[0].ip, Ip("10.1.2.3"));
  ExpectChangeHeader(sender_.sent[0].bytes, 7, kMacA, 1, 6, 300);
  auto options = OptionsOf(sender_.sent[0].bytes);
  EXPECT_EQ(TypesOf(options), (std::vector<uint16_t>{9, 1, 2, 3, 4, 6, 5, 10, 22}));
  EXPECT_TRUE(Find(options, 9)->value.empty());
  // The stored product name, not its display form.
  EXPECT_EQ(Find(options, 1)->Text(), "QV_LN24_G");
  EXPECT_EQ(Find(options, 2)->Text(), "edge");
  EXPECT_EQ(Find(options, 3)->Text(), "hall");
  // The record's mode is DHCP, so address, gateway and mask are sent as 0 and not as recorded.
  EXPECT_EQ(Find(options, 4)->U32(), 0u);
  EXPECT_EQ(Find(options, 6)->U32(), 0u);
  EXPECT_EQ(Find(options, 5)->U32(), 0u);
  EXPECT_EQ(Find(options, 10)->value, (std::vector<uint8_t>{0, 1}));
  EXPECT_EQ(Find(options, 22)->U32(), 300u);
  EXPECT_STREQ(Pending().setTargetMacText, "001122334455");
}

// Combines the unusual cases in one record: static mode, a running loader, revision 1 and no group
// interval. None of them blocks the refresh.
TEST_F(DhcpDialog, StaticLoaderRevisionOneSwitchFromTheDiscoveryList) {
  DeviceRecord r = DhcpSwitch();
  r.ipMode = kIpStatic;
  r.loaderMode = kLoaderMode;
  r.versionRevision = 1;
  // With no interval reported, option 22 is missing from the list expected below.
  r.groupInterval = -1;
  AddDiscovered(r);
  Select(discoveryList_, {0});
  Run([](CDialog& d) {
    d.TypeText(1132, "secret");
    d.Click(1133);
  });
  ASSERT_EQ(sender_.sent.size(), 2u);
  EXPECT_EQ(sender_.sent[0].kind, SendKind::Broadcast);
  EXPECT_EQ(sender_.sent[1].kind, SendKind::Multicast);
  // Loader mode is not refused and never uses command 14.
  ExpectChangeHeader(sender_.sent[0].bytes, 3, kMacA, 1, 6);
  auto options = OptionsOf(sender_.sent[0].bytes);
  EXPECT_EQ(TypesOf(options), (std::vector<uint16_t>{9, 1, 2, 3, 4, 6, 5, 10}));
  EXPECT_EQ(Find(options, 9)->Text(), "secret");
  // A revision 1 switch reads a one-byte IP mode; static still goes out as 0.
  EXPECT_EQ(Find(options, 10)->value, (std::vector<uint8_t>{0}));
  EXPECT_TRUE(boxes_.shown.empty());
}

// The first Run shows that Cancel drops a typed password unsent; the second reuses the same
// selection with the sender set to fail.
TEST_F(DhcpDialog, CancelSendsNothingAndSendFailuresAreShown) {
  AddMonitored(DhcpSwitch());
  Select(monitorList_, {0});
  Run([](CDialog& d) {
    d.TypeText(1132, "secret");
    d.Click(kIdCancelButton);
    EXPECT_TRUE(d.IsEnded());
  });
  EXPECT_TRUE(sender_.sent.empty());
  sender_.failUnicast = true;
  Run([](CDialog& d) { d.Click(1133); });
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text, "Unicast set send error");
  EXPECT_EQ(boxes_.shown[0].caption, "Error");
  EXPECT_EQ(boxes_.shown[0].owner, nullptr);
}

TEST_F(DhcpDialog, NoSelectionOpensNoDialog) {
  AddMonitored(DhcpSwitch());
  OnDhcpRefresh();
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text, "Please select one device");
  // The host notes a title for each dialog it opens, so an empty list shows that none was opened.
  EXPECT_TRUE(host_.titles.empty());
}

}  // namespace
}  // namespace quorix::test
