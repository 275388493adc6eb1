// Replies read as the window reads them, and the unbounded list merged by MAC.
#include <gtest/gtest.h>

#include "cli/cli_common.h"
#include "cli/switch_reply.h"
#include "unit/cli/cli_fixture.h"

namespace quorix::cli {
namespace {

using test::kProtocolId;
using test::Reply;

TEST(CliReply, FiltersAndTexts) {
  auto ok = Reply(kReplyDiscovery, "02510a4d0101", 0, 0,
                  {{kOptSystemName, "core"}, {kOptLocation, "rack"}});
  auto r = ReadSwitchReply(ok, 0x0A4D0101, kProtocolId);
  ASSERT_TRUE(r);
  EXPECT_EQ(FieldText(r->record.macText), "02510a4d0101");
  EXPECT_EQ(FieldText(r->record.ipText), "10.77.1.1");
  EXPECT_EQ(FieldText(r->record.systemName), "core");
  EXPECT_EQ(r->errorText, "");

  EXPECT_FALSE(ReadSwitchReply(ok, 1, kProtocolId + 1)) << "another protocol identifier";
  auto request = ok;
  request[3] = 0;  // version minor 0: a request, not a reply
  EXPECT_FALSE(ReadSwitchReply(request, 1, kProtocolId));

  auto refused = ReadSwitchReply(Reply(kReplySetFromMonitor, "02510a4d0101", 2), 1, kProtocolId);
  EXPECT_EQ(refused->errorText, "Password incorrect.");
  auto own = ReadSwitchReply(
      Reply(kReplySetFromMonitor, "02510a4d0101", 255, 0, {{kOptDeviceMessage, "Busy now"}}), 1,
      kProtocolId);
  EXPECT_EQ(own->errorText, "Device return : Busy now");
  // A text of the switch's own cannot start a line of its own on the terminal.
  auto forged = ReadSwitchReply(
      Reply(kReplySetFromMonitor, "02510a4d0101", 255, 0, {{kOptDeviceMessage, "x\r\n\x1b[2J"}}), 1,
      kProtocolId);
  EXPECT_EQ(forged->errorText, "Device return : x???[2J");
}

TEST(CliReply, LoaderAnswersMarkTheRecord) {
  auto loader = Reply(kReplyLoader, "02510a4d0101");
  auto older = loader;
  older[1] = 1;  // version major 1: recorded from its header alone
  struct Case {
    std::vector<uint8_t> datagram;
    uint16_t loaderMode;
  } cases[] = {
      {loader, kLoaderMode},
      {Reply(kReplySetLoader, "02510a4d0101"), kLoaderMode},
      {Reply(kReplyDiscovery, "02510a4d0101"), 0},
      {older, 0},
  };
  for (const Case& c : cases) {
    auto r = ReadSwitchReply(c.datagram, 0x0A4D0101, kProtocolId);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->record.loaderMode, c.loaderMode) << r->command;
    EXPECT_EQ(FieldText(r->record.macText), "02510a4d0101");
  }
}

TEST(CliReply, CollectorListsEachSwitchOnceBeyond256) {
  SwitchCollector c(kProtocolId);
  for (int i = 0; i < 300; ++i) {
    char mac[16];
    std::snprintf(mac, sizeof mac, "0251%08x", i);
    auto d = Reply(kReplyDiscovery, mac);
    c.Add(d, 0x0A000000u + 300 - i);
    c.Add(d, 0x0A000000u + 300 - i);  // the multicast copy of the same answer
  }
  // A reply that changes nothing, a stale answer to a change request and an
  // error answer add nobody.
  c.Add(Reply(kReplyNoTableChange, "0251ffffffff"), 5);
  c.Add(Reply(kReplySetFromDiscovery, "0251fffffffd", 0, 7), 5);
  c.Add(Reply(kReplyDiscovery, "0251fffffffe", 2), 6);
  ASSERT_EQ(c.Records().size(), 300u);
  // A switch may answer with a code of its own and any sequence.
  c.Add(Reply(6, "0251fffffffc", 0, 4711), 7);
  ASSERT_EQ(c.Records().size(), 301u);
  auto sorted = c.Sorted();
  EXPECT_EQ(FieldText(sorted.front().ipText), "0.0.0.7");
  EXPECT_EQ(FieldText(sorted[1].ipText), "10.0.0.1");
  EXPECT_EQ(FieldText(sorted.back().ipText), "10.0.1.44");
  Target t = *ParseTarget("02510000012b");
  ASSERT_NE(c.Find(t), nullptr);
  EXPECT_EQ(FieldText(c.Find(t)->ipText), "10.0.0.1");
  // A unicast discovery's answers count from the addresses asked only.
  SwitchCollector asked(kProtocolId);
  asked.OnlyFrom({0x0A4D0101});
  asked.Add(Reply(6, "02510a4d0101"), 0x0A4D0101);
  asked.Add(Reply(kReplyDiscovery, "02510a4d0102"), 0x0A4D0102);
  ASSERT_EQ(asked.Records().size(), 1u);
  EXPECT_EQ(FieldText(asked.Records()[0].macText), "02510a4d0101");
}

}  // namespace
}  // namespace quorix::cli
