#include "switch_config.h"

#include <gtest/gtest.h>

#include <set>

#include "datagram_record.h"
#include "status_page.h"

namespace quorix::sim {
namespace {

TEST(SwitchConfig, LineSetsEveryKindOfKey) {
  SimSwitch sw;
  std::string error;
  ASSERT_TRUE(ParseSwitchLine(
      "ip=10.77.0.10 prefix=16 gateway=10.77.0.1 revision=6 settable=1-10,22,33 ip-mode=bootp "
      "system=\"Core switch\" location=\"\" password=pw loader=1 wait-a=20 wait-b=60 "
      "reply=foreign result=255 result-text=\"Flash busy\" result-for=7 drop=0.5 seed=9 "
      "dhcp-pool=10.77.0.200-10.77.0.202,10.77.1.5 tftp-drop-data=2,4-5 tftp-error-at=3 "
      "answer-sequence=4660",
      sw, error))
      << error;
  EXPECT_EQ(sw.ip, 0x0A4D000Au);
  EXPECT_EQ(sw.mask, 0xFFFF0000u);
  EXPECT_EQ(sw.revision, 6);
  EXPECT_TRUE(sw.sendSettable);
  // Number n is bit n-1, counted across 32-bit words: 1-10 gives 0x3FF, 22 adds 0x200000, and 33
  // spills into bit 0 of the next word.
  EXPECT_EQ(sw.settable[0], 0x002003FFu);
  EXPECT_EQ(sw.settable[1], 1u);
  EXPECT_EQ(sw.ipMode, 2);
  EXPECT_EQ(sw.systemName, "Core switch");
  EXPECT_EQ(sw.location, "");
  EXPECT_TRUE(sw.loader);
  EXPECT_EQ(sw.route, ReplyRoute::kBroadcast);
  EXPECT_EQ(sw.forcedResult, 255);
  EXPECT_EQ(sw.forcedTextValue, "Flash busy");
  EXPECT_EQ(sw.forcedFor, std::vector<uint16_t>{7});
  // A range includes both ends, so .200-.202 gives three addresses, and the single address after
  // the comma follows in the order written.
  EXPECT_EQ(sw.dhcpPool, (std::vector<uint32_t>{0x0A4D00C8, 0x0A4D00C9, 0x0A4D00CA, 0x0A4D0105}));
  EXPECT_EQ(sw.tftp.dropDataBlocks, (std::vector<uint32_t>{2, 4, 5}));
  EXPECT_EQ(sw.tftp.errorAtBlock, 3);
  EXPECT_EQ(sw.answerSequence, 4660);
  EXPECT_EQ(MacText(sw.mac), "02:51:0a:4d:00:0a") << "the MAC comes from the address";
}

TEST(SwitchConfig, RefusesBadLinesWithAReason) {
  struct Case {
    const char* line;
    const char* error;
  } cases[] = {
      {"prefix=24", "a switch needs ip="},
      {"ip=10.0.0.256", "bad value for ip: \"10.0.0.256\""},
      {"ip=10.0.0.1 colour=blue", "unknown key: colour"},
      {"ip=10.0.0.1 system=\"open", "unterminated quote after system="},
      {"ip=10.0.0.1 justaword", "expected key=value near \"justaword\""},
      {"ip=10.0.0.1 mac=02:51:00:00:00", "bad value for mac: \"02:51:00:00:00\""},
      {"ip=10.0.0.1 drop=1.5", "bad value for drop: \"1.5\""},
      {"ip=10.0.0.1 settable=0", "bad value for settable: \"0\""},
      {"ip=10.0.0.1 group-interval=-2", "bad value for group-interval: \"-2\""},
      {"ip=10.0.0.1 answer-sequence=65536", "bad value for answer-sequence: \"65536\""},
  };
  for (const Case& c : cases) {
    SimSwitch sw;
    std::string error;
    EXPECT_FALSE(ParseSwitchLine(c.line, sw, error)) << c.line;
    EXPECT_EQ(error, c.error) << c.line;
  }
}

TEST(SwitchConfig, FileSkipsCommentsAndNamesTheFaultyLine) {
  std::vector<SimSwitch> out;
  std::string error;
  // The input mixes a comment line, a blank line, a CRLF ending, leading spaces and a trailing
  // comment, yet must give exactly two switches.
  ASSERT_TRUE(ParseSwitchFile(
      "# lab\n\nip=10.0.0.2 mac=aa-bb-cc-dd-ee-ff\r\n  ip=10.0.0.3  # two\n", out, error))
      << error;
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(MacText(out[0].mac), "aa:bb:cc:dd:ee:ff");
  EXPECT_EQ(out[1].ip, 0x0A000003u);
  out.clear();
  EXPECT_FALSE(ParseSwitchFile("ip=10.0.0.2\nip=10.0.0.3 revision=x\n", out, error));
  // Lines count from 1.
  EXPECT_EQ(error, "line 2: bad value for revision: \"x\"");
}

TEST(SwitchConfig, GeneratesDistinctSwitches) {
  SimSwitch tmpl;
  tmpl.password = "pw";
  // Asking for more than kMaxSwitches gives kMaxSwitches rather than a failure.
  auto all = GenerateSwitches(tmpl, 600, 0x0A4D000A);
  ASSERT_EQ(all.size(), kMaxSwitches);
  std::set<std::string> macs;
  for (auto& s : all) macs.insert(MacText(s.mac));
  EXPECT_EQ(macs.size(), kMaxSwitches);
  EXPECT_EQ(all[0].ip, 0x0A4D000Au);
  EXPECT_EQ(all[255].ip, 0x0A4D0109u);
  EXPECT_EQ(all[0].systemName, "switch-001");
  EXPECT_EQ(all[255].systemName, "switch-256");
  EXPECT_EQ(all[255].password, "pw");
}

TEST(SwitchConfig, Ipv4Texts) {
  uint32_t ip = 0;
  EXPECT_TRUE(ParseIpv4("255.255.255.0", ip));
  EXPECT_EQ(ip, 0xFFFFFF00u);
  for (const char* bad :
       {"", "1.2.3", "1.2.3.4.5", "1..3.4", "0x1.2.3.4", "1.2.3.4 ", "1.2.3.-4"}) {
    EXPECT_FALSE(ParseIpv4(bad, ip)) << bad;
  }
  EXPECT_EQ(Ipv4Text(0x0A4D0001), "10.77.0.1");
}

TEST(DatagramRecordLine, NamesTimeDirectionEndsAndBytes) {
  std::vector<uint8_t> bytes = {0x00, 0x02, 0xab, 0xff};
  // The time is in microseconds, printed as seconds with six decimals; the 4 before the hex is the
  // byte count.
  EXPECT_EQ(RecordLine(12345678, "rx", "mgmt", {0x0A4D0001, 5001}, {0xFFFFFFFF, 5002}, bytes),
            "12.345678 rx mgmt 10.77.0.1:5001 255.255.255.255:5002 4 0002abff\n");
}

TEST(StatusPage, ShowsTheSwitchAndEscapesItsTexts) {
  SimSwitch sw;
  sw.ip = 0x0A4D000A;
  sw.systemName = "<script>";
  std::string page = StatusPageResponse(sw);
  // Searching backwards from position 0 can match only at the very start of the page.
  EXPECT_EQ(page.rfind("HTTP/1.0 200 OK\r\n", 0), 0u);
  EXPECT_NE(page.find("10.77.0.10"), std::string::npos);
  EXPECT_NE(page.find("&lt;script&gt;"), std::string::npos);
  EXPECT_EQ(page.find("<script>"), std::string::npos);
  // The body starts after the four characters of the blank line, and Content-Length must count
  // only what follows.
  size_t body = page.find("\r\n\r\n") + 4;
  EXPECT_NE(page.find("Content-Length: " + std::to_string(page.size() - body)), std::string::npos);
}

}  // namespace
}  // namespace quorix::sim
