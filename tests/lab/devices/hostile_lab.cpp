// A hostile network in front of the real window: floods of error replies and of
// switches past the tables' 256, malformed datagrams, and a reply from 0.0.0.0.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "devices/device_tables.h"
#include "devices/liveness.h"
#include "devices/row_display.h"
#include "lab/devices/lab_app.h"
#include "lab/support/hostile_sender.h"
#include "lab/support/lab_support.h"
#include "res/main_window.h"
#include "settings/settings.h"

namespace quorix::lab {
namespace {

using std::chrono::seconds;

const uint32_t kPc = Ip("10.77.0.1");

std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The box's own event loop runs while it is open, for as long as a user reads it.
struct OpenBoxes {
  explicit OpenBoxes(LabApp& app) {
    app.boxes.whileOpen = [this, &app](const BoxRequest&) {
      maxOpen = std::max(maxOpen, ++open);
      app.Pump(milliseconds(100));
      --open;
    };
  }
  int open = 0;
  int maxOpen = 0;
};

TEST(HostileLab, FloodsOfErrorRepliesAndSwitchesPastTheTablesOpenOneBoxAtATime) {
  LabApp app;
  OpenBoxes boxes(app);
  const uint32_t id = CurrentSettings().protocolId;
  const uint16_t port = CurrentSettings().basePort + 1;
  Peer sw("sw1", Ip("10.77.1.1"), 0);
  ASSERT_TRUE(sw.ok());
  auto reply = [&](int n, uint8_t result, std::string name = {}, std::string message = {}) {
    ReplyShape r{id, NumberedMac(n)};
    r.result = result;
    r.systemName = std::move(name);
    r.deviceMessage = std::move(message);
    sw.SendTo(kPc, port, ReplyBytes(r));
  };
  for (int n = 0; n < 256; ++n) reply(n, 0, "sw" + std::to_string(n));
  ASSERT_TRUE(app.PumpUntil([&] { return app.discovery().GetItemCount() == 256; }, seconds(10)));
  const long dropsBefore = ReceiveBufferDrops();

  // 3,000 error replies (6 and 255 also update the rows of switches 128-255),
  // 1,500 switches past the 256th and broken datagrams among them.
  std::atomic<bool> sent{false};
  std::thread flood([&] {
    const uint8_t codes[] = {2, 6, 200, 255};
    for (int i = 0; i < 3000; ++i) {
      reply(128 + i % 128, codes[i % 4], {}, i % 4 == 3 ? "loop on port 3\r\nNot alive" : "");
      if (i % 2 == 0) reply(1000 + i / 2, 0);
      if (i % 100 == 0)
        for (const auto& d : MalformedDatagrams(id, NumberedMac(7))) sw.SendTo(kPc, port, d);
      // Paced so that a slow build (sanitizers, two cores) keeps up between the boxes.
      if (i % 10 == 9) std::this_thread::sleep_for(milliseconds(10));
    }
    sent = true;
  });
  app.PumpUntil([&] { return sent.load(); }, seconds(60));
  flood.join();
  app.Pump(milliseconds(500));

  // Every row change after the flood still arrives.
  for (int n = 0; n < 20; ++n) reply(n, 0, "after-" + std::to_string(n));
  EXPECT_TRUE(app.PumpUntil(
      [&] { return FindRow(app.discovery(), kDisSystemName, "after-19") >= 0; }, seconds(10)));
  for (int n = 0; n < 20; ++n)
    EXPECT_GE(FindRow(app.discovery(), kDisSystemName, "after-" + std::to_string(n)), 0) << n;
  EXPECT_EQ(app.discovery().GetItemCount(), 256);
  EXPECT_FALSE(app.window().IsEnded());
  EXPECT_EQ(ReceiveBufferDrops(), dropsBefore);

  EXPECT_EQ(boxes.maxOpen, 1);
  std::set<std::string> texts;
  for (const BoxRequest& b : app.boxes.shown) texts.insert(b.text);
  const std::set<std::string> expected = {"Password incorrect.",
                                          "Dynamic allocate IP fail",
                                          "Unknow error",
                                          "Device return : loop on port 3??Not alive",
                                          "Add fail, out of 256 devices",
                                          "Device return : mangled",
                                          "Device return : " + std::string(40, '?')};
  for (const std::string& t : texts) EXPECT_TRUE(expected.count(t)) << t;
  EXPECT_TRUE(texts.count("Password incorrect."));
  EXPECT_TRUE(texts.count("Add fail, out of 256 devices"));
  // Waiting boxes of the same text are one.
  EXPECT_LT(app.boxes.shown.size(), 500u);
  std::printf("%zu boxes for 3000 error replies and 1500 switches past the 256th\n",
              app.boxes.shown.size());
}

MacBytes MacOfText(const std::string& text) {
  MacBytes mac{};
  for (size_t i = 0; i < 6 && 2 * i + 1 < text.size(); ++i)
    mac[i] = static_cast<uint8_t>(std::stoi(text.substr(2 * i, 2), nullptr, 16));
  return mac;
}

TEST(HostileLab, AReplyFromNoAddressLeavesTheSwitchesAfterItWatched) {
  Simulator sw1("sw1", {"--count", "1", "--first-ip", "10.77.1.1", "--prefix", "16"});
  Simulator sw2("sw2", {"--count", "1", "--first-ip", "10.77.1.2", "--prefix", "16"});
  Simulator sw3("sw3", {"--count", "1", "--first-ip", "10.77.1.3", "--prefix", "16", "--set",
                        "silent-after=4"});
  ASSERT_TRUE(sw1.running() && sw2.running() && sw3.running());
  LabApp app;
  app.DiscoverAndWait();
  ASSERT_EQ(app.discovery().GetItemCount(), 3);
  // Added one by one, so the switch that answers from 0.0.0.0 comes before the one that goes quiet.
  for (const char* ip : {"10.77.1.1", "10.77.1.2", "10.77.1.3"}) {
    SelectOnly(app.discovery(), FindRow(app.discovery(), kDisIp, ip));
    app.window().Click(kIdAddToMonitorButton);
  }
  ASSERT_EQ(app.monitor().GetItemCount(), 3);
  ASSERT_EQ(app.monitor().GetItemText(1, kMonIp), "10.77.1.2");

  // The second switch restarts by DHCP and answers before it has an address.
  ReplyShape booting{CurrentSettings().protocolId,
                     MacOfText(app.monitor().GetItemText(1, kMonMac))};
  booting.systemName = "booting";
  ASSERT_TRUE(SendFromNoAddress("sw2", "eth0", CurrentSettings().DevicePort(),
                                CurrentSettings().basePort + 1, ReplyBytes(booting)));
  ASSERT_TRUE(app.PumpUntil(
      [&] { return app.monitor().GetItemText(1, kMonSystemName) == "booting"; }, seconds(3)))
      << "the reply from 0.0.0.0 did not arrive";
  EXPECT_EQ(app.monitor().GetItemText(1, kMonIp), "10.77.1.2");

  app.Pump(milliseconds(3000));  // past the third switch's silent-after
  for (int round = 0; round < 5; ++round) {
    PollAllMonitored();
    app.Pump(milliseconds(300));
    app.window().FireTimer(kLivenessTimer);
    app.Pump(milliseconds(300));
  }
  EXPECT_EQ(app.monitor().GetItemImage(2), kImageNotAlive);
  EXPECT_NE(app.monitor().GetItemImage(0), kImageNotAlive);
  EXPECT_NE(app.monitor().GetItemImage(1), kImageNotAlive);
  const std::string log = ReadFile(app.root() / "cfg" / "syslog.log");
  EXPECT_NE(log.find(" 10.77.1.3 Not alive \r\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("10.77.1.2"), std::string::npos) << log;
}

}  // namespace
}  // namespace quorix::lab
