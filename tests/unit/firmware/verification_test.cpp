// After the upload: the wait the switch announced, the rediscovery passes and
// the verdict.
#include <gtest/gtest.h>

#include "devices/reply_handler.h"
#include "firmware_fixture.h"
#include "protocol/mgmt.h"

namespace quorix::test {
namespace {

using namespace std::chrono_literals;

// The fixture moves the timers' clock by hand, so a test can stop one millisecond short of a step
// and show that nothing has happened yet.
class VerificationTest : public FirmwareEnv {
 protected:
  // The two waits add up, in seconds, to the delay before the first pass: 20 and 60 give 80 s,
  // while 0 and 0 give 130 s.
  void Start(uint16_t a, uint16_t b) {
    DeviceRecord r = SwitchRecord();
    r.upgradeWaitA = a;
    r.upgradeWaitB = b;
    ASSERT_TRUE(VerifyUpgrade(r));
  }
  // A pass sends one broadcast and one multicast, so the broadcast times are also the times of the
  // passes.
  std::vector<milliseconds> Broadcasts() const {
    std::vector<milliseconds> at;
    for (const Sent& s : net.Of(SendKind::Broadcast)) at.push_back(s.at);
    return at;
  }
  // A discovery reply (code 2) from mac, arriving from ip.
  static void Reply(const char* mac, uint32_t ip) { HeaderReply(mac, ip, kReplyDiscovery); }
};

TEST_F(VerificationTest, AnnouncedWaitsDelayTheFirstPass) {
  Start(20, 60);
  timers.Advance(79999ms);
  EXPECT_TRUE(net.sent.empty());
  timers.Advance(1ms);
  ASSERT_EQ(net.sent.size(), 2u);
  EXPECT_EQ(net.sent[0].kind, SendKind::Broadcast);
  EXPECT_EQ(net.sent[1].kind, SendKind::Multicast);
  EXPECT_EQ(net.sent[0].at, 80000ms);
  // The whole 40-byte datagram is compared, so the 34 bytes left unset here have to be zero as
  // well.
  std::vector<uint8_t> want(40, 0);
  want[1] = 2;
  want[13] = 1;
  want[16] = 0x12, want[17] = 0x34, want[18] = 0x56, want[19] = 0x78;
  EXPECT_EQ(net.sent[0].bytes, want);
}

TEST_F(VerificationTest, SwitchBackWithNewAddressButOldMacIsSuccess) {
  Start(0, 0);
  UpgradedDeviceSeen().store(1);  // a stale flag is cleared before the first pass
  timers.Advance(130s);
  ASSERT_EQ(Broadcasts().size(), 1u);
  EXPECT_EQ(UpgradedDeviceSeen().load(), 0);
  // The MAC decides, not the address. The verdict comes at 132 s in place of the second pass,
  // which is why the broadcast count stays at 1.
  Reply(kSwitchMac, 0xC0A80163);  // 192.168.1.99
  timers.Advance(2s);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "Upgrade successful");
  EXPECT_EQ(boxes.shown[0].caption, "information");
  EXPECT_EQ(boxes.shown[0].icon, BoxIcon::Information);
  EXPECT_EQ(boxes.shown[0].owner, &mainWindow);
  EXPECT_EQ(Broadcasts().size(), 1u);
  EXPECT_FALSE(Verification().Running());
  EXPECT_EQ(discoveryList.GetItemCount(), 1);
}

TEST_F(VerificationTest, SixtySilentPassesGiveUpgradeFail) {
  Start(0, 0);
  // Pass 1 runs at 130 s and pass 60 at 130 + 59 * 2 = 248 s. The last pass still gets its 2 s for
  // replies, so the verdict falls at 250 s.
  timers.Advance(130s + 60 * 2s - 1ms);
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(Verification().Passes(), 60u);
  timers.Advance(1ms);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "Upgrade fail");
  EXPECT_EQ(boxes.shown[0].caption, "information");
  EXPECT_EQ(boxes.shown[0].icon, BoxIcon::Warning);
  auto at = Broadcasts();
  ASSERT_EQ(at.size(), 60u);
  for (size_t i = 0; i < at.size(); ++i) EXPECT_EQ(at[i], 130s + 2s * static_cast<int>(i));
  EXPECT_EQ(net.Of(SendKind::Multicast).size(), 60u);
  EXPECT_EQ(Verification().Passes(), 0u);
  EXPECT_FALSE(Verification().Running());
  EXPECT_FALSE(mainWindow.IsTimerRunning(kVerifyTimerId));
}

TEST_F(VerificationTest, EachPassEmptiesTheListAndOtherSwitchesDoNotCount) {
  Start(1, 1);
  Reply("00c0f2aabbcc", 0xC0A80164);
  ASSERT_EQ(discoveryList.GetItemCount(), 1);
  timers.Advance(2s);  // first pass
  EXPECT_EQ(discoveryList.GetItemCount(), 0);
  EXPECT_EQ(DiscoveryTable().slot[0].macText[0], 0);
  // The pass that follows wipes each of the first 59 replies. The 60th arrives after the last
  // pass, and the step at 122 s gives the verdict without clearing the list, so one entry remains.
  for (int pass = 0; pass < 60; ++pass) {
    Reply("00c0f2aabbcc", 0xC0A80164);
    timers.Advance(2s);
  }
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "Upgrade fail");
  EXPECT_EQ(discoveryList.GetItemCount(), 1);  // the other switch is listed
}

TEST_F(VerificationTest, OnlyOneRunsAtATime) {
  Start(0, 0);
  DeviceRecord r = SwitchRecord();
  EXPECT_FALSE(VerifyUpgrade(r));
  // The first run ends at 250 s. The refused call neither restarted nor doubled it.
  timers.Advance(250s);
  EXPECT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(Broadcasts().size(), 60u);
}

TEST_F(VerificationTest, OtherTimersOfTheMainWindowAreNotTaken) {
  EXPECT_FALSE(OnVerificationTimer(1));
  EXPECT_FALSE(OnVerificationTimer(3));
  Start(0, 0);
  EXPECT_FALSE(OnVerificationTimer(1));
  EXPECT_TRUE(net.sent.empty());
}

}  // namespace
}  // namespace quorix::test
