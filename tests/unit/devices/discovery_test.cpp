/*
 * Runs Discover against a recording sender and checks the request's bytes, the lists after
 * repeated presses and the boxes shown on failure. Answers are fed by hand after each press, since
 * nothing replies by itself. A new press empties the Discovery List, while the Monitor List stays
 * and takes updates from the answers.
 */
#include "devices/discovery.h"
#include "devices_fixture.h"

namespace quorix::test {
namespace {

using DiscoveryTest = DevicesTest;

TEST_F(DiscoveryTest, SendsOneRequestByBroadcastThenMulticast) {
  EXPECT_EQ(Discover(), 0);
  auto sent = sender_.Taken();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].kind, SendKind::Broadcast);
  EXPECT_EQ(sent[1].kind, SendKind::Multicast);
  // Starts all zero, so what follows the protocol id at offset 16 is expected to be zero too.
  std::vector<uint8_t> expected(kHeaderSize);
  ByteWriter w(expected);
  w.be16(2);
  w.zeros(10);
  w.be16(kCmdDiscovery);
  w.zeros(2);
  w.be32(kProtocolId);
  EXPECT_EQ(sent[0].bytes, expected);
  EXPECT_EQ(sent[1].bytes, expected);
}

TEST_F(DiscoveryTest, TwiceListsEachSwitchOnceAndDropsSilentOnes) {
  Monitored(9);
  for (int press = 0; press < 2; ++press) {
    Discover();
    // Every switch hears broadcast and multicast; switch 3 only answers the first press.
    for (int copy = 0; copy < 2; ++copy) {
      for (int n : {1, 2, 3, 9}) {
        if (n == 3 && press == 1) continue;
        Discovered(n);
      }
    }
  }
  // Switch 9 is monitored, so its answers update that record and add no discovery row.
  EXPECT_EQ(Column(discovery_, kDisMac), (std::vector<std::string>{MacText(1), MacText(2)}));
  EXPECT_EQ(Column(monitor_, kMonIp), std::vector<std::string>{"10.0.0.9"});
  EXPECT_EQ(Cell(monitor_, 0, kMonSystemName), "sw9");
  EXPECT_EQ(DiscoveryTable().slot[2].macText[0], 0);
  EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(DiscoveryTest, SendFailuresAreReportedWithTheErrorCode) {
  sender_.failMulticast = true;
  EXPECT_EQ(Discover(), -1);
  ASSERT_EQ(Texts(),
            std::vector<std::string>{"Discovery sento fail when multicast, ErrorCode = 10051"});
  EXPECT_EQ(boxes_.shown[0].caption, "Error");
  sender_.failBroadcast = true;
  Discover();
  EXPECT_EQ(Texts().back(), "Discovery sento fail , ErrorCode = 10051");
  // Failed sends are recorded too: two from the first press, one from the second.
  EXPECT_EQ(sender_.Taken().size(), 3u);  // no multicast after a failed broadcast
}

}  // namespace
}  // namespace quorix::test
