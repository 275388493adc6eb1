// One subnet, 256 switches simulated by quorix-switch-sim in sw1: a discovery
// sent through SendBroadcast and SendMulticast draws 512 replies (each switch
// answers both), and every one must reach reply reception, run after run.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "lab/net/pc_side.h"
#include "protocol/mgmt.h"

namespace quorix::lab {
namespace {

constexpr uint32_t kProtocolId = 0x7A3E51C4;
constexpr int kSwitches = 256;
constexpr int kRuns = 20;

TEST(SimulatorBurst, EveryReplyOf256SimulatedSwitchesArrives) {
  PcSide pc;
  int lost = 0;
  for (int run = 0; run < kRuns; ++run) {
    pc.main.got.clear();
    std::vector<uint8_t> discover(kDatagramSize, 0);
    ASSERT_EQ(BuildHeader(discover, kCmdDiscovery, kProtocolId), kHeaderSize);
    std::span<uint8_t> request(discover.data(), kHeaderSize);
    ASSERT_EQ(pc.set.SendBroadcast(request), 0);
    ASSERT_EQ(pc.set.SendMulticast(request), 0);
    pc.PumpUntil([&] { return pc.main.got.size() >= 2 * kSwitches; },
                 std::chrono::milliseconds(10000));
    pc.Pump(std::chrono::milliseconds(200));  // late extras would show as more than two
    std::map<uint32_t, int> perSwitch;
    for (const Received& r : pc.main.got) {
      MgmtHeader h = DecodeHeader(r.bytes);
      if (h.command == kReplyDiscovery && h.protocolId == kProtocolId)
        ++perSwitch[r.from.ipHostOrder];
    }
    int received = 0;
    for (const auto& [ip, count] : perSwitch) received += count < 2 ? count : 2;
    std::printf("run %2d: %d of %d replies received from %zu switches\n", run + 1, received,
                2 * kSwitches, perSwitch.size());
    lost += 2 * kSwitches - received;
  }
  EXPECT_EQ(lost, 0);
}

}  // namespace
}  // namespace quorix::lab
