// One subnet, 256 switch addresses in sw1: one discovery sent by broadcast and
// by multicast draws 512 replies, and every one must reach reply reception.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <set>
#include <thread>

#include "lab/net/pc_side.h"
#include "lab/support/lab_support.h"

namespace quorix::lab {
namespace {

// A thread in the switch node answers each request once from all 256 addresses, while the test
// thread sends a broadcast and a multicast request per run and pumps the program's sockets. Run
// number, request kind and switch index travel in the first four bytes of a reply, which lets the
// test count distinct replies rather than datagrams.
constexpr uint16_t kDevicePort = kBasePort + 2;
constexpr int kSwitches = 256;
constexpr int kRuns = 20;

uint32_t SwitchAddress(int i) {
  return htonl(ntohl(Ip("10.77.2.1")) + static_cast<uint32_t>(i));
}

TEST(Burst, EveryReplyOf256SwitchesToOneDiscoveryArrives) {
  {
    std::string batch =
        (std::filesystem::temp_directory_path() / ("quorix-burst-" + std::to_string(getpid())))
            .string();
    FILE* f = std::fopen(batch.c_str(), "w");
    ASSERT_NE(f, nullptr);
    for (int i = 0; i < kSwitches; ++i)
      std::fprintf(f, "addr add %s/16 dev eth0\n", Dotted(SwitchAddress(i)).c_str());
    std::fclose(f);
    const int added = Shell("ip -batch " + batch, "sw1");
    // Removed before the result is asserted, so a failed setup leaves no file behind.
    std::remove(batch.c_str());
    ASSERT_EQ(added, 0);
  }
  PcSide pc;
  Peer responder("sw1", 0, kDevicePort);
  ASSERT_TRUE(responder.ok() && responder.Join(kGroup, Ip("10.77.1.1")));

  // Each request is answered from every switch address, to where it came from.
  std::atomic<bool> stop{false};
  std::thread answering([&] {
    while (!stop) {
      // The 100 ms limit lets the loop notice stop when no request comes.
      auto request = responder.Receive(std::chrono::milliseconds(100));
      if (!request || request->bytes.size() < 2) continue;
      for (int i = 0; i < kSwitches; ++i) {
        std::vector<uint8_t> reply(300, 0);
        reply[0] = request->bytes[0];  // run
        reply[1] = request->bytes[1];  // 0 broadcast, 1 multicast
        reply[2] = static_cast<uint8_t>(i >> 8);
        reply[3] = static_cast<uint8_t>(i);
        responder.SendFrom(SwitchAddress(i), request->from, request->fromPort, reply);
      }
    }
  });

  int lost = 0;
  for (int run = 0; run < kRuns; ++run) {
    pc.main.got.clear();
    std::vector<uint8_t> discover(40, 0);
    discover[0] = static_cast<uint8_t>(run);
    discover[1] = 0;
    ASSERT_EQ(pc.set.SendBroadcast(discover), 0);
    discover[1] = 1;
    ASSERT_EQ(pc.set.SendMulticast(discover), 0);
    // Ends early at 512 datagrams; otherwise the run waits 10 s and counts what came.
    pc.PumpUntil([&] { return pc.main.got.size() >= 2 * kSwitches; },
                 std::chrono::milliseconds(10000));
    pc.Pump(std::chrono::milliseconds(100));
    std::set<int> distinct;
    for (const Received& r : pc.main.got) {
      // Skips stragglers of earlier runs. The set's key joins kind and index: switch 5 gives 5 for
      // broadcast and 65541 for multicast, so a duplicate cannot hide a loss.
      if (r.bytes.size() == 300 && r.bytes[0] == run)
        distinct.insert(r.bytes[1] << 16 | r.bytes[2] << 8 | r.bytes[3]);
    }
    std::printf("run %2d: %zu of %d replies received\n", run + 1, distinct.size(), 2 * kSwitches);
    lost += 2 * kSwitches - static_cast<int>(distinct.size());
  }
  stop = true;
  answering.join();
  EXPECT_EQ(lost, 0);
}

}  // namespace
}  // namespace quorix::lab
