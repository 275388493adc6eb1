// The simulator's device-side encoding against the utility's codec: what one writes
// the other must read, both ways. The two are written apart on purpose, so a
// misreading of the wire format shows here.
#include <gtest/gtest.h>

#include <cstring>

#include "mgmt_reply.h"
#include "protocol/bytes.h"
#include "protocol/mgmt.h"

namespace quorix::sim {
namespace {

constexpr uint32_t kPid = 0x7A3E51C4;

SimSwitch Switch(uint16_t revision) {
  SimSwitch sw;
  const uint8_t mac[6] = {0x00, 0x1e, 0x3f, 0xa0, 0x0b, 0x5c};
  std::memcpy(sw.mac, mac, 6);
  sw.ip = 0x0A4D0101;
  sw.mask = 0xFFFF0000;
  sw.gateway = 0x0A4D00FE;
  sw.revision = revision;
  sw.ipMode = 1;
  sw.productName = "QS-2400";
  sw.systemName = "core";
  sw.location = "rack 1";
  sw.groupInterval = 240;
  sw.waitA = 20;
  sw.waitB = 60;
  sw.password = "pw";
  return sw;
}

// The utility's reading of a reply: header fields, presets, then the options.
DeviceRecord Read(const std::vector<uint8_t>& reply) {
  DeviceRecord r{};
  MgmtHeader h = DecodeHeader(reply);
  // These two start as "not reported", so an option absent from the reply cannot pass for a
  // reported value.
  r.ipMode = kIpNotReported;
  r.groupInterval = -1;
  r.versionMajor = h.versionMajor;
  r.versionMinor = h.versionMinor;
  r.versionRevision = h.versionRevision;
  // The presets depend on the version taken from the header, so they come after it. They come
  // before the options because a bitmap in the reply has to replace them.
  PresetSettableOptions(r);
  ParseOptions(reply, reply.size(), r);
  return r;
}

TEST(CodecInterop, UtilityReadsEveryReplyField) {
  // Revision 1 sends option 10 in one byte and the later ones in two; revision 6 also sends its
  // own bitmap of settable options.
  for (uint16_t revision : {1, 2, 6}) {
    SimSwitch sw = Switch(revision);
    if (revision == 6) {
      sw.sendSettable = true;
      sw.settable[0] = 0x002001FF;
      sw.settable[1] = 1;
    }
    std::vector<uint8_t> reply = BuildReply(sw, kPid, kReplyDiscovery, 0, 0, nullptr);
    MgmtHeader h = DecodeHeader(reply);
    EXPECT_EQ(h.protocolId, kPid);
    EXPECT_EQ(h.command, kReplyDiscovery);
    EXPECT_EQ(MacToText(std::span<const uint8_t, 6>(h.targetMac)), "001e3fa00b5c");
    DeviceRecord r = Read(reply);
    EXPECT_EQ(VersionText(r.versionMajor, r.versionMinor, r.versionRevision),
              "2.001.00" + std::to_string(revision));
    EXPECT_EQ(FieldText(r.productName), "QS-2400") << revision;
    EXPECT_EQ(FieldText(r.systemName), "core");
    EXPECT_EQ(FieldText(r.location), "rack 1");
    EXPECT_EQ(FieldText(r.ipText), "10.77.1.1");
    EXPECT_EQ(FieldText(r.maskText), "255.255.0.0");
    EXPECT_EQ(FieldText(r.gatewayText), "10.77.0.254");
    EXPECT_EQ(r.ipMode, 1) << "option 10 in the width of revision " << revision;
    EXPECT_EQ(r.groupInterval, 240);
    EXPECT_EQ(r.upgradeWaitA, 20);
    EXPECT_EQ(r.upgradeWaitB, 60);
    // Revisions 1 and 2 send no bitmap, so these are the utility's presets, 0x1FF and 0x3FF. For
    // revision 6 the value must be the one set on the switch above.
    uint32_t expected0 = revision == 1 ? 0x1FF : revision == 2 ? 0x3FF : 0x002001FF;
    EXPECT_EQ(r.settableOptions[0], expected0) << revision;
    EXPECT_EQ(r.settableOptions[1], revision == 6 ? 1u : 0u);
  }
}

TEST(CodecInterop, UtilityReadsTheSwitchsErrorText) {
  SimSwitch sw = Switch(2);
  std::string text = "Flash busy, try again later";
  std::vector<uint8_t> reply = BuildReply(sw, kPid, kReplySetFromMonitor, 255, 3, &text);
  EXPECT_EQ(ParseDeviceMessage(reply, reply.size()), "Device return : " + text);
}

TEST(CodecInterop, SwitchAppliesTheUtilitysChangeRequest) {
  SimSwitch sw = Switch(2);
  // Set before the reply is built, so the utility's record starts from mode 0 as well and the
  // request can give a fixed address.
  sw.ipMode = 0;
  // The utility's record of the switch, edited as the configuration dialog does.
  std::vector<uint8_t> reply = BuildReply(sw, kPid, kReplyDiscovery, 0, 0, nullptr);
  DeviceRecord r = Read(reply);
  CopyField(r.password, "pw");
  CopyField(r.systemName, "edge");
  CopyField(r.location, "hall 2");
  r.ipAddress = 0x0A4D0163;
  r.gateway = 0x0A4D0001;
  r.subnetMask = 0xFFFFFF00;
  r.versionRevision = 0;  // the dialog's request record

  // The buffer starts at full datagram size because the length of the options is known only once
  // they are written. It is cut to header plus options before sending.
  std::vector<uint8_t> request(kDatagramSize, 0);
  MgmtHeader h;
  h.versionMajor = 2;
  std::memcpy(h.targetMac, sw.mac, 6);
  h.command = kCmdSetFromMonitor;
  h.protocolId = kPid;
  h.sequence = 12;
  EncodeHeader(h, request);
  size_t n =
      BuildSetOptions(std::span<uint8_t>(request).subspan(kHeaderSize), r, kChangeNone).length;
  request.resize(kHeaderSize + n);

  MgmtOutcome out = HandleRequest(request, kPid, sw, {});
  ASSERT_TRUE(out.answer);
  MgmtHeader rh = DecodeHeader(out.reply);
  EXPECT_EQ(rh.command, kReplySetFromMonitor);
  EXPECT_EQ(rh.result & 0xFF, 0);
  EXPECT_EQ(rh.sequence, 12);
  EXPECT_EQ(sw.systemName, "edge");
  EXPECT_EQ(sw.location, "hall 2");
  // Mask and gateway change at once, but the address waits in pendingIp. The reply already names
  // the new address, so the utility learns it before the switch moves.
  EXPECT_EQ(sw.pendingIp, 0x0A4D0163u);
  EXPECT_EQ(sw.mask, 0xFFFFFF00u);
  EXPECT_EQ(sw.gateway, 0x0A4D0001u);
  EXPECT_EQ(FieldText(Read(out.reply).ipText), "10.77.1.99");
}

}  // namespace
}  // namespace quorix::sim
