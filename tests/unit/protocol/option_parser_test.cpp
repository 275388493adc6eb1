/*
 * Feeds hand-built reply datagrams to the two option readers: ParseOptions, which fills a device
 * record, and ParseDeviceMessage, which extracts the text of a device's error. Most tests build
 * with DatagramBuilder, trim the buffer to the received length and start from a Scratch record, so
 * that unreported fields can be recognised. An option is a 16-bit type, a 16-bit length that
 * counts those 4 bytes as well, and a value. Parsing keeps what it has read when it meets a
 * malformed option, and the status says why it stopped. One test closes the loop by parsing a
 * request made by BuildSetOptions.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "protocol/bytes.h"
#include "protocol/mgmt.h"
#include "protocol/pending_request.h"
#include "unit/protocol/datagram_builder.h"

namespace quorix {
namespace {

using test::DatagramBuilder;

// The record reply reception hands to the parser: cleared, with its presets.
DeviceRecord Scratch(uint16_t revision = 2) {
  DeviceRecord r;
  // The whole record is cleared, padding included, because SameBytes compares it as raw memory.
  std::memset(&r, 0, sizeof r);
  // These two presets are values that mean nothing was reported. They must survive a parse in
  // which the matching options are absent.
  r.ipMode = kIpNotReported;
  r.groupInterval = -1;
  r.versionRevision = revision;
  return r;
}

// Copies the datagram into a buffer of exactly its length, so a read past the
// received bytes is a heap overflow under AddressSanitizer.
std::vector<uint8_t> Exact(const DatagramBuilder& b) {
  auto all = b.Buffer();
  return {all.begin(), all.begin() + b.Length()};
}

// Parses the whole datagram, expecting the parse to stop for the reason given.
DeviceRecord Parse(const DatagramBuilder& b, uint16_t revision = 2,
                   ParseStatus expected = ParseStatus::Complete) {
  DeviceRecord r = Scratch(revision);
  std::vector<uint8_t> bytes = Exact(b);
  EXPECT_EQ(ParseOptions(bytes, bytes.size(), r).status, expected);
  return r;
}

bool SameBytes(const DeviceRecord& a, const DeviceRecord& b) {
  // Also compares padding and the bytes behind each text's terminator. Both records should
  // therefore start from Scratch, or equal settings could still compare as different.
  return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(ParseOptions, HeaderOnlyOrShorterReplyChangesNothing) {
  DatagramBuilder b;
  b.Text(kOptSystemName, "beyond");  // present in the buffer, not received
  // An empty datagram, half a header and exactly one header are all complete parses with no
  // options, not errors.
  for (size_t length : {size_t{0}, size_t{20}, size_t{40}}) {
    DeviceRecord r = Scratch();
    ParseResult result = ParseOptions(b.Buffer(), length, r);
    EXPECT_EQ(result.status, ParseStatus::Complete) << length;
    EXPECT_EQ(result.options, 0u) << length;
    EXPECT_TRUE(SameBytes(r, Scratch())) << length;
  }
}

TEST(ParseOptions, ReadsNoFurtherThanTheReceivedLengthOrTheBuffer) {
  DatagramBuilder b;
  b.Text(kOptSystemName, "sw").Text(kOptLocation, "hall");
  DeviceRecord r = Scratch();
  // The first option takes 4 + 2 = 6 bytes, so the received length ends exactly where the location
  // option begins. That option is in the buffer but must not be read.
  ParseOptions(b.Buffer(), kHeaderSize + 6, r);  // the 1500-byte cleared buffer
  EXPECT_STREQ(r.systemName, "sw");
  EXPECT_STREQ(r.location, "");

  std::vector<uint8_t> bytes = Exact(b);
  r = Scratch();
  ParseOptions(bytes, 1500, r);  // a length beyond the buffer is clamped to it
  EXPECT_STREQ(r.location, "hall");
}

TEST(ParseOptions, LongLocationKeepsThirtyAndTheNextOptionStillParses) {
  // The field keeps 30 characters, but the parser must still step over all 39 bytes of the option.
  // Stepping by the stored length would land among the remaining letters and lose the next option.
  const std::string location35(35, 'L');
  DatagramBuilder b;
  b.Text(kOptLocation, location35).Text(kOptSystemName, "next");
  DeviceRecord r = Parse(b);
  EXPECT_EQ(std::string(r.location), location35.substr(0, 30));
  EXPECT_STREQ(r.systemName, "next");
}

TEST(ParseOptions, TextsAreCutToTheirFieldsAndTerminated) {
  DatagramBuilder b;
  b.Text(kOptProductName, std::string(60, 'p'))
      .Text(kOptSystemName, std::string(25, 's'))
      .Text(kOptPassword, std::string(21, 'w'))
      .Text(kOptDeviceMessage, "ignored here");
  DeviceRecord r = Parse(b);
  // Building a string from the field stops at its terminator, so an exact match shows both the cut
  // and the closing zero. The limits here are 40 for the product name and 20 for the other two.
  EXPECT_EQ(std::string(r.productName), std::string(40, 'p'));
  EXPECT_EQ(std::string(r.systemName), std::string(20, 's'));
  EXPECT_EQ(std::string(r.password), std::string(20, 'w'));
}

TEST(ParseOptions, AddressesInHostOrderWithDottedText) {
  DatagramBuilder b;
  // Each address is stored twice, as a number and as text: 0xC0A80102 also becomes 192.168.1.2.
  b.U32(kOptIpAddress, 0xC0A80102).U32(kOptSubnetMask, 0xFFFF0000).U32(kOptGateway, 0xC0A801FE);
  DeviceRecord r = Parse(b);
  EXPECT_EQ(r.ipAddress, 0xC0A80102u);
  EXPECT_STREQ(r.ipText, "192.168.1.2");
  EXPECT_EQ(r.subnetMask, 0xFFFF0000u);
  EXPECT_STREQ(r.maskText, "255.255.0.0");
  EXPECT_EQ(r.gateway, 0xC0A801FEu);
  EXPECT_STREQ(r.gatewayText, "192.168.1.254");
}

TEST(ParseOptions, NumericOptions) {
  DatagramBuilder b;
  // The interval is signed, so 0xFFFFFFFE reads as -2. The two upgrade waits arrive as 32 bits but
  // only the low 16 are kept: 0x00120082 gives 0x0082 and 0xABCD0005 gives 5.
  b.U32(kOptGroupInterval, 0xFFFFFFFE)
      .U32(kOptUpgradeWaitA, 0x00120082)
      .U32(kOptUpgradeWaitB, 0xABCD0005)
      .Be16(kOptReserved21)
      .Be16(6)
      .Raw({0x12, 0x34})
      .Be16(kOptSettable)
      .Be16(20)
      .Be32(0x11)
      .Be32(0x22)
      .Be32(0x33)
      .Be32(0x80000000);
  DeviceRecord r = Parse(b);
  EXPECT_EQ(r.groupInterval, -2);
  EXPECT_EQ(r.upgradeWaitA, 0x0082);
  EXPECT_EQ(r.upgradeWaitB, 5);
  // Looked at as raw bytes because this value stays in the order it arrived, with no conversion to
  // a host number.
  const uint8_t* raw21 =
      reinterpret_cast<const uint8_t*>(&r) + offsetof(DeviceRecord, option21Value);
  EXPECT_EQ(raw21[0], 0x12);
  EXPECT_EQ(raw21[1], 0x34);
  EXPECT_EQ(r.settableOptions[0], 0x11u);
  EXPECT_EQ(r.settableOptions[1], 0x22u);
  EXPECT_EQ(r.settableOptions[2], 0x33u);
  EXPECT_EQ(r.settableOptions[3], 0x80000000u);
}

TEST(ParseOptions, IpModeWidthFollowsTheRecordsRevision) {
  DatagramBuilder rev1(1);
  // Revision 1 sends the mode as one byte (length 5), revision 2 as two (length 6). Reading the
  // wrong width would shift everything after it, which the system name that follows would reveal.
  rev1.Be16(kOptIpMode).Be16(5).Raw({2}).Text(kOptSystemName, "after");
  DeviceRecord r = Parse(rev1, 1);
  EXPECT_EQ(r.ipMode, kIpBootp);
  EXPECT_STREQ(r.systemName, "after");

  DatagramBuilder rev2;
  rev2.Be16(kOptIpMode).Be16(6).Be16(1).Text(kOptSystemName, "after");
  r = Parse(rev2, 2);
  EXPECT_EQ(r.ipMode, kIpDhcp);
  EXPECT_STREQ(r.systemName, "after");
}

TEST(ParseOptions, FixedOptionsIgnoreTheirLengthField) {
  DatagramBuilder b;
  // Types with a fixed size take 8 bytes whatever their length says, here 0 and 200. Trusting the
  // 0 would stop the parse, and trusting the 200 would run past the end.
  b.Be16(kOptIpAddress).Be16(0).Be32(0x0A000001);
  b.Be16(kOptGroupInterval).Be16(200).Be32(120);
  b.Text(kOptSystemName, "tail");
  DeviceRecord r = Parse(b);
  EXPECT_EQ(r.ipAddress, 0x0A000001u);
  EXPECT_EQ(r.groupInterval, 120);
  EXPECT_STREQ(r.systemName, "tail");
}

TEST(ParseOptions, SkippedTypesAdvanceByTheirSize) {
  DatagramBuilder b;
  // Covers reserved types, the unknown types 25 and 300, and texts that are recognised but not
  // stored. Type 300 has an empty value, so its length is 4, the smallest one accepted.
  b.U32(kOptReserved7, 0xFFFFFFFF)
      .Be16(kOptReserved24)
      .Be16(6)
      .Be16(0xFFFF)
      .Be16(kOptReserved26)
      .Be16(6)
      .Be16(0xFFFF)
      .Text(25, "unknown")
      .Text(kOptNewPassword, "never stored")
      .Text(kOptDeviceMessage, "boom")
      .Text(300, "")
      .Text(kOptSystemName, "last");
  DeviceRecord r = Parse(b);
  DeviceRecord expected = Scratch();
  CopyField(expected.systemName, "last");
  // Comparing the whole record proves that none of the skipped options left a trace in any field.
  EXPECT_TRUE(SameBytes(r, expected));
}

TEST(ParseOptions, MalformedOptionEndsTheParseAndKeepsWhatCameBefore) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bad;
    ParseStatus why;
  };
  // A length below 4 cannot even cover its own type and length fields. A text whose length runs
  // beyond the data is OptionPastEnd, while a fixed-size value or an option header that is cut off
  // is CutOption.
  const Case cases[] = {
      {"length 0", {0, 2, 0, 0, 'x', 'x', 'x', 'x'}, ParseStatus::LengthTooShort},
      {"length 3", {0, 2, 0, 3, 'x', 'x', 'x', 'x'}, ParseStatus::LengthTooShort},
      {"text past the end", {0, 2, 0, 40, 'x', 'x'}, ParseStatus::OptionPastEnd},
      {"address cut short", {0, 4, 0, 8, 10, 0}, ParseStatus::CutOption},
      {"settable bitmap cut short",
       {0x00, 0x81, 0, 20, 0, 0, 0, 1, 0, 0, 0},
       ParseStatus::CutOption},
      {"ip mode without its value", {0, 10, 0, 6, 0}, ParseStatus::CutOption},
      {"two bytes of a type", {0, 2}, ParseStatus::CutOption},
      {"type and half a length", {0, 2, 0}, ParseStatus::CutOption},
  };
  for (const Case& c : cases) {
    DatagramBuilder b;
    b.Text(kOptLocation, "kept");
    for (uint8_t byte : c.bad) b.Raw({byte});
    std::vector<uint8_t> bytes = Exact(b);
    DeviceRecord r = Scratch();
    const ParseResult result = ParseOptions(bytes, bytes.size(), r);
    EXPECT_EQ(result.status, c.why) << c.name;
    // Just the location counts. The malformed option is neither counted nor partly stored, so the
    // two address bytes that did arrive leave the address at 0.
    EXPECT_EQ(result.options, 1u) << c.name;
    EXPECT_STREQ(r.location, "kept") << c.name;
    EXPECT_STREQ(r.systemName, "") << c.name;
    EXPECT_EQ(r.ipAddress, 0u) << c.name;
    EXPECT_EQ(r.ipMode, kIpNotReported) << c.name;
    EXPECT_EQ(r.settableOptions[0], 0u) << c.name;
  }
}

TEST(ParseOptions, BuiltChangeRequestReadsBackIntoTheSameSettings) {
  for (uint16_t revision : {1, 2, 3}) {
    DeviceRecord sent = Scratch(revision);
    sent.settableOptions[0] = 0x3FF | 1u << 21;
    CopyField(sent.password, "admin");
    CopyField(sent.productName, "QX-8 Managed Switch");
    CopyField(sent.systemName, "core-1");
    CopyField(sent.location, std::string(30, 'r'));
    sent.ipAddress = 0xAC100A0B;
    sent.subnetMask = 0xFFFFF000;
    sent.gateway = 0xAC100001;
    // The parser writes these texts itself from the numeric addresses, so they must agree with
    // them exactly for the byte comparison to succeed: 0xAC100A0B is 172.16.10.11.
    CopyField(sent.ipText, "172.16.10.11");
    CopyField(sent.maskText, "255.255.240.0");
    CopyField(sent.gatewayText, "172.16.0.1");
    sent.ipMode = kIpBootp;
    sent.groupInterval = 1225;

    std::array<uint8_t, kDatagramSize> datagram{};
    ASSERT_EQ(BuildHeader(datagram, kCmdSetFromMonitor, 1), kHeaderSize);
    // Options are written directly behind the header, and the length returned covers the options
    // alone, so the header size is added again for parsing.
    size_t n = BuildSetOptions(std::span(datagram).subspan(kHeaderSize), sent, kChangeNone).length;

    DeviceRecord got = Scratch(revision);
    // Copied by hand so that the comparison of whole records does not depend on the request
    // carrying the bitmap.
    got.settableOptions[0] = sent.settableOptions[0];
    ParseOptions(datagram, kHeaderSize + n, got);
    EXPECT_TRUE(SameBytes(got, sent)) << "revision " << revision;
  }
}

TEST(ParseDeviceMessage, TextOfTheFirstOption30) {
  struct Case {
    const char* name;
    std::vector<uint8_t> options;
    std::string expected;
  };
  auto text = [](uint16_t type, std::string_view s) {
    // The high length byte is fixed at 0, so this helper suits texts of up to 251 characters.
    std::vector<uint8_t> v = {uint8_t(type >> 8), uint8_t(type), 0, uint8_t(4 + s.size())};
    v.insert(v.end(), s.begin(), s.end());
    return v;
  };
  // The first list is taken by value, so it can be extended and returned without changing the
  // caller's copy.
  auto join = [](std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const std::string fifty = "0123456789abcdefghijABCDEFGHIJ0123456789klmnopqrst";
  // Unlike ParseOptions, this reader steps over each option by its length, even a fixed-size type:
  // the address option claiming 12 bytes is skipped whole. An empty message gives just the prefix,
  // whereas a message that is absent or cannot be reached gives the fallback text. Of several
  // messages the first wins, and at most 40 characters are kept.
  const Case cases[] = {
      {"no options", {}, "Device return : unknow error"},
      {"other options only", text(kOptSystemName, "sw"), "Device return : unknow error"},
      {"short text", text(kOptDeviceMessage, "Acl denied"), "Device return : Acl denied"},
      {"fifty characters", text(kOptDeviceMessage, fifty),
       "Device return : " + fifty.substr(0, 40)},
      {"after another option",
       join(join(text(kOptSystemName, "sw"), text(kOptDeviceMessage, "first")),
            text(kOptDeviceMessage, "second")),
       "Device return : first"},
      {"empty text", text(kOptDeviceMessage, ""), "Device return : "},
      {"own terminator", text(kOptDeviceMessage, std::string("ab\0cd", 5)), "Device return : ab"},
      {"fixed type walked by length",
       join({0, 4, 0, 12, 1, 2, 3, 4, 5, 6, 7, 8}, text(kOptDeviceMessage, "x")),
       "Device return : x"},
      {"text past the end", {0, 30, 0, 40, 'a', 'b'}, "Device return : unknow error"},
      {"bad length before it", join({0, 2, 0, 2}, text(kOptDeviceMessage, "x")),
       "Device return : unknow error"},
  };
  for (const Case& c : cases) {
    DatagramBuilder b;
    for (uint8_t byte : c.options) b.Raw({byte});
    std::vector<uint8_t> bytes = Exact(b);
    EXPECT_EQ(ParseDeviceMessage(bytes, bytes.size()), c.expected) << c.name;
  }
}

TEST(ParseDeviceMessage, IgnoresBytesBeyondTheReceivedLength) {
  DatagramBuilder b;
  b.Text(kOptDeviceMessage, "late");
  // The message is in the buffer both times, and only the received length decides whether it
  // counts.
  EXPECT_EQ(ParseDeviceMessage(b.Buffer(), kHeaderSize), "Device return : unknow error");
  EXPECT_EQ(ParseDeviceMessage(b.Buffer(), b.Length()), "Device return : late");
}

}  // namespace
}  // namespace quorix
