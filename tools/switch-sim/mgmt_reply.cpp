/*
 * Plays the device side of the management protocol for one simulated switch. HandleRequest reads
 * the fixed header, drops traffic that is not for this switch, and either answers at once or takes
 * a change request through option parsing and ApplyChange. BuildReply then writes the answer from
 * the switch's state after the change. That state lives in SimSwitch, including the last request
 * with its reply and an address waiting to take effect. The caller asks Hears first and calls
 * CommitPendingAddress after the reply has gone.
 */
#include "mgmt_reply.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/bytes.h"
#include "protocol/mgmt.h"

namespace quorix::sim {

namespace {

// The comparison is strict and a replay does not restart the window: a copy 999 ms after the first
// handling gets the stored reply, one at 1000 ms is handled afresh.
constexpr int64_t kDuplicateWindowMs = 1000;
constexpr uint8_t kResultVersion = 1;
constexpr uint8_t kResultPassword = 2;
constexpr uint8_t kResultCommand = 3;
constexpr uint8_t kResultParameters = 4;
constexpr uint8_t kResultDynamicIp = 6;

struct Request {
  uint16_t versionMajor = 0;
  uint16_t versionMinor = 0;
  uint8_t targetMac[6] = {};
  uint16_t versionRevision = 0;
  uint16_t command = 0;
  uint32_t protocolId = 0;
  uint16_t sequence = 0;
};

// Reads fields in wire order, so the order of these calls is the layout. The skipped bytes are the
// ones where a reply carries its result byte and the sender's MAC. The caller has already checked
// that the datagram holds a whole header.
Request ReadRequestHeader(std::span<const uint8_t> data) {
  ByteReader r(data);
  Request q;
  q.versionMajor = r.be16();
  q.versionMinor = r.be16();
  r.bytes(q.targetMac);
  q.versionRevision = r.be16();
  q.command = r.be16();
  r.skip(2);
  q.protocolId = r.be32();
  r.skip(6);
  q.sequence = r.be16();
  return q;
}

// A change request's options, read by their length fields.
struct ChangeOptions {
  // An empty optional means the option was not sent, which differs from a zero or empty value: a
  // missing address keeps the current one, while a zero address is judged by the IP mode in
  // ApplyChange.
  std::optional<std::string> productName, systemName, location, password, newPassword;
  std::optional<uint32_t> ip, mask, gateway;
  std::optional<uint16_t> ipMode;
  std::optional<int32_t> groupInterval;
};

std::string TextOf(std::span<const uint8_t> v) {
  return std::string(v.begin(), v.end());
}

// False when the options are malformed or a value is out of range.
bool ReadChangeOptions(std::span<const uint8_t> data, ChangeOptions& out) {
  ByteReader r(data);
  r.seek(kHeaderSize);
  while (r.remaining() > 0) {
    if (!r.has(4)) return false;
    uint16_t type = r.be16();
    uint16_t length = r.be16();
    // The length counts its own 4-byte type and length, so a 4-byte value is sent as 8. Testing
    // for less than 4 first keeps the subtraction from wrapping: a length of 3 would otherwise ask
    // for about four billion bytes.
    if (length < 4 || !r.has(length - 4u)) return false;
    std::span<const uint8_t> value = r.view(length - 4u);
    ByteReader v(value);
    switch (type) {
      case kOptProductName:
        if (value.size() > 40) return false;
        out.productName = TextOf(value);
        break;
      case kOptSystemName:
        if (value.size() > 20) return false;
        out.systemName = TextOf(value);
        break;
      case kOptLocation:
        if (value.size() > 30) return false;
        out.location = TextOf(value);
        break;
      case kOptPassword:
        out.password = TextOf(value);
        break;
      case kOptNewPassword:
        // An empty new password is refused, while kOptPassword above has no size check because it
        // is merely compared with the current password.
        if (value.empty() || value.size() > 20) return false;
        out.newPassword = TextOf(value);
        break;
      case kOptIpAddress:
      case kOptSubnetMask:
      case kOptGateway: {
        if (value.size() != 4) return false;
        uint32_t a = v.be32();
        (type == kOptIpAddress ? out.ip : type == kOptSubnetMask ? out.mask : out.gateway) = a;
        break;
      }
      case kOptIpMode: {
        // One byte from a requester that knows the switch as revision 1, else two.
        if (value.size() != 1 && value.size() != 2) return false;
        uint16_t mode = value.size() == 1 ? v.u8() : v.be16();
        if (mode > 2) return false;
        out.ipMode = mode;
        break;
      }
      case kOptGroupInterval: {
        if (value.size() != 4) return false;
        auto gi = static_cast<int32_t>(v.be32());
        // Accepts 0 or 120 to 1225. A value of -1 is therefore refused, so a request cannot put
        // the switch in the state where BuildReply leaves this option out.
        if (gi != 0 && (gi < 120 || gi > 1225)) return false;
        out.groupInterval = gi;
        break;
      }
      default:
        // The reader has already moved past the value, so an unknown option is skipped without
        // upsetting the next one.
        break;  // options this switch does not set
    }
  }
  return true;
}

bool MacIs(const uint8_t (&a)[6], const uint8_t (&b)[6]) {
  return std::equal(a, a + 6, b);
}

bool IsMacZero(const uint8_t (&a)[6]) {
  return std::all_of(a, a + 6, [](uint8_t b) { return b == 0; });
}

// A forced result of 0 counts as forced too: a change command is then answered with success, yet
// nothing is applied.
bool Forced(const SimSwitch& sw, uint16_t command) {
  return sw.forcedResult >= 0 &&
         std::find(sw.forcedFor.begin(), sw.forcedFor.end(), command) != sw.forcedFor.end();
}

MgmtOutcome Answer(std::vector<uint8_t> bytes) {
  MgmtOutcome o;
  o.answer = true;
  o.reply = std::move(bytes);
  return o;
}

// The length field covers the 4 header bytes plus the text, so "lab" is written with length 7.
void WriteText(ByteWriter& w, uint16_t type, std::string_view text) {
  w.be16(type);
  w.be16(static_cast<uint16_t>(4 + text.size()));
  w.text(text);
}

void WriteU32(ByteWriter& w, uint16_t type, uint32_t value) {
  w.be16(type);
  w.be16(8);
  w.be32(value);
}

// The settings of a change request, checked and applied as one: a refused request
// changes nothing. Returns the result code.
uint8_t ApplyChange(SimSwitch& sw, const Request& q, const ChangeOptions& c, bool checkPassword) {
  // A request without a password option is treated as sending an empty one, so it passes only when
  // the switch's password is empty.
  if (checkPassword && c.password.value_or("") != sw.password) return kResultPassword;

  // Changes collect in a copy, so the early returns below leave sw untouched. An option the switch
  // does not allow is passed over silently and does not turn the result into a refusal.
  SimSwitch next = sw;
  if (c.productName && Allows(sw, kOptProductName)) next.productName = *c.productName;
  if (c.systemName && Allows(sw, kOptSystemName)) next.systemName = *c.systemName;
  if (c.location && Allows(sw, kOptLocation)) next.location = *c.location;
  if (c.newPassword && Allows(sw, kOptNewPassword)) next.password = *c.newPassword;
  if (c.ipMode && Allows(sw, kOptIpMode)) next.ipMode = *c.ipMode;
  if (c.groupInterval && Allows(sw, kOptGroupInterval)) next.groupInterval = *c.groupInterval;

  uint32_t ip = c.ip && Allows(sw, kOptIpAddress) ? *c.ip : sw.ip;
  uint32_t mask = c.mask && Allows(sw, kOptSubnetMask) ? *c.mask : sw.mask;
  uint32_t gw = c.gateway && Allows(sw, kOptGateway) ? *c.gateway : sw.gateway;

  // This version and revision pair in the header asks for a lease whatever the IP mode is, so even
  // a static switch draws from the pool.
  bool dhcpRefresh = q.versionMinor == 1 && q.versionRevision == 6;
  bool dynamic = next.ipMode == kIpDhcp || next.ipMode == kIpBootp;
  bool becameDynamic = dynamic && sw.ipMode != next.ipMode;
  if (dhcpRefresh || becameDynamic) {
    // Zero addresses ask for a lease; the pool plays the DHCP server.
    if (sw.dhcpNext < sw.dhcpPool.size()) {
      ip = sw.dhcpPool[sw.dhcpNext];
      // Each lease moves the cursor one place. Once the pool is used up, an explicit refresh is
      // refused, whereas a mere switch to a dynamic mode succeeds and keeps the current address.
      next.dhcpNext = sw.dhcpNext + 1;
    } else if (dhcpRefresh) {
      return kResultDynamicIp;
    } else {
      ip = sw.ip;
    }
    if (mask == 0) mask = sw.mask;
    if (gw == 0) gw = sw.gateway;
  } else if (dynamic) {
    // Already dynamic: zeros mean "keep the lease".
    if (ip == 0) ip = sw.ip;
    if (mask == 0) mask = sw.mask;
    if (gw == 0) gw = sw.gateway;
  } else if (ip == 0 || mask == 0 || (ip & ~mask) == 0 || (ip | mask) == 0xFFFFFFFFu) {
    // A static switch needs a nonzero address and mask, and a host part that is neither all zeros
    // nor all ones: under a 24-bit mask, last octets 0 and 255 are refused. The check uses the
    // resulting values, so it also runs when the request changes only a name.
    return kResultParameters;
  }
  next.mask = mask;
  next.gateway = gw;
  // Mask and gateway take effect now, but the address waits so that the reply can still leave from
  // the old one. Zero means nothing is pending, and asking for the current address cancels an
  // earlier pending change.
  next.pendingIp = ip != sw.ip ? ip : 0;
  sw = std::move(next);
  return 0;
}

}  // namespace

std::vector<uint8_t> BuildReply(const SimSwitch& sw, uint32_t protocolId, uint16_t command,
                                uint8_t result, uint16_t sequence, const std::string* text) {
  std::vector<uint8_t> out(kDatagramSize, 0);
  ByteWriter w(out);
  w.be16(2);  // versionMajor
  w.be16(1);  // versionMinor
  // The switch's own MAC fills both the target field here and the sender field further down.
  w.bytes(sw.mac);
  w.be16(sw.revision);
  w.be16(command);
  w.u8(0);
  w.u8(result);
  w.be32(protocolId);
  w.bytes(sw.mac);  // senderMac
  w.be16(sequence);
  w.zeros(12);

  // A pending address is reported ahead of the current one, so the requester learns where the
  // switch is about to be.
  uint32_t ip = sw.pendingIp != 0 ? sw.pendingIp : sw.ip;
  WriteText(w, kOptProductName, sw.productName.substr(0, 40));
  WriteText(w, kOptSystemName, sw.systemName.substr(0, 20));
  WriteText(w, kOptLocation, sw.location.substr(0, 30));
  WriteU32(w, kOptIpAddress, ip);
  WriteU32(w, kOptSubnetMask, sw.mask);
  WriteU32(w, kOptGateway, sw.gateway);
  if (sw.ipMode != kIpNotReported) {
    // Revision 1 switches carry the IP mode in one byte.
    w.be16(kOptIpMode);
    if (sw.revision == 1) {
      w.be16(5);
      w.u8(static_cast<uint8_t>(sw.ipMode));
    } else {
      w.be16(6);
      w.be16(sw.ipMode);
    }
  }
  if (sw.groupInterval != -1)
    WriteU32(w, kOptGroupInterval, static_cast<uint32_t>(sw.groupInterval));
  if (sw.sendWaits) {
    WriteU32(w, kOptUpgradeWaitA, sw.waitA);
    WriteU32(w, kOptUpgradeWaitB, sw.waitB);
  }
  if (sw.sendSettable) {
    w.be16(kOptSettable);
    w.be16(20);
    for (uint32_t word : sw.settable) w.be32(word);
  }
  if (text != nullptr) WriteText(w, kOptDeviceMessage, text->substr(0, 1400));
  // The buffer starts at full datagram size and is trimmed to what was written. If the writer has
  // failed, just the header goes out, without a half-written option.
  out.resize(w.ok() ? w.position() : kHeaderSize);
  return out;
}

bool Silenced(const SimSwitch& sw, int64_t nowMs) {
  return sw.silent || (sw.silentAfterMs >= 0 && nowMs >= sw.silentAfterMs);
}

// The loss plan is asked last, so datagrams arriving during silence or a reboot do not advance its
// count. Call this once per datagram, since each call may change the plan.
bool Hears(SimSwitch& sw, int64_t nowMs) {
  if (Silenced(sw, nowMs)) return false;
  if (sw.silentUntilMs >= 0 && nowMs < sw.silentUntilMs) return false;
  return !(sw.loss.Active() && ShouldDrop(sw.loss));
}

MgmtOutcome HandleRequest(std::span<const uint8_t> request, uint32_t protocolId, SimSwitch& sw,
                          const RequestMeta& meta) {
  if (request.size() < kHeaderSize) return {};
  Request q = ReadRequestHeader(request);
  if (q.protocolId != protocolId) return {};  // another product's traffic
  bool forMe = MacIs(q.targetMac, sw.mac);

  auto numbered = [&](uint16_t command, uint8_t result, uint16_t sequence) {
    const std::string* text = nullptr;
    if (sw.forcedText && result == sw.forcedResult) text = &sw.forcedTextValue;
    return BuildReply(sw, protocolId, command, result, sequence, text);
  };
  auto reply = [&](uint16_t command, uint8_t result) {
    return numbered(command, result, q.sequence);
  };

  // This comes before any command handling, so forced results do not apply here. Requests with a
  // zero target MAC get no version error, as forMe is false for them.
  if (q.versionMajor != 2)
    return forMe ? Answer(reply(q.command + 1, kResultVersion)) : MgmtOutcome{};

  switch (q.command) {
    case kCmdDiscovery:
    case kCmdPoll: {
      // A zero target MAC addresses every switch, which is accepted for discovery and polls but
      // not for the change commands below.
      if (!IsMacZero(q.targetMac) && !forMe) return {};
      uint16_t code = sw.loader               ? uint16_t{kReplyLoader}
                      : q.command == kCmdPoll ? sw.pollReply
                                              : uint16_t{kReplyDiscovery};
      // A switch may number these answers itself.
      const uint16_t sequence =
          sw.answerSequence < 0 ? q.sequence : static_cast<uint16_t>(sw.answerSequence);
      const uint8_t result = Forced(sw, q.command) ? static_cast<uint8_t>(sw.forcedResult) : 0;
      return Answer(numbered(code, result, sequence));
    }
    case kCmdSetFromDiscovery:
    case kCmdSetFromMonitor:
    case kCmdSetLoader:
    case kCmdUpgradeTrigger:
      break;
    default:
      return forMe ? Answer(reply(q.command + 1, kResultCommand)) : MgmtOutcome{};
  }
  if (!forMe) return {};

  // Must come before the change is applied. If a request changes the password, its second copy
  // still carries the old one and would be refused; a repeated lease request would take a second
  // pool address.
  if (!sw.lastRequest.empty() && meta.nowMs - sw.lastRequestMs < kDuplicateWindowMs &&
      std::equal(request.begin(), request.end(), sw.lastRequest.begin(), sw.lastRequest.end())) {
    return Answer(sw.lastReply);
  }

  uint16_t code = q.command == kCmdUpgradeTrigger ? uint16_t{kReplyUpgradeTrigger}
                                                  : static_cast<uint16_t>(q.command + 1);
  uint8_t result = 0;
  if (Forced(sw, q.command)) {
    result = static_cast<uint8_t>(sw.forcedResult);
  } else if (q.command != kCmdUpgradeTrigger && (q.command == kCmdSetLoader) != sw.loader) {
    result = kResultCommand;  // loader-mode settings go to loader-mode switches only
  } else {
    ChangeOptions c;
    if (!ReadChangeOptions(request, c)) {
      result = kResultParameters;
    } else if (q.command == kCmdUpgradeTrigger) {
      if (!sw.loader && c.password.value_or("") != sw.password) {
        result = kResultPassword;
      } else {
        // Arming is all the trigger does here. A switch in loader mode needs no password for it,
        // but malformed options are still refused above.
        sw.upgradeArmed = true;
      }
    } else {
      // Unlike the trigger, an ordinary change needs the password only if the switch lists the
      // password option among those it allows.
      bool checkPassword = !sw.loader && Allows(sw, kOptPassword);
      result = ApplyChange(sw, q, c, checkPassword);
    }
  }
  // Built after the change, so the reply shows the new settings. Refusals and forced results are
  // remembered as well, and their copies get the same answer.
  MgmtOutcome out = Answer(reply(code, result));
  sw.lastRequest.assign(request.begin(), request.end());
  sw.lastReply = out.reply;
  sw.lastRequestMs = meta.nowMs;
  return out;
}

bool CommitPendingAddress(SimSwitch& sw) {
  if (sw.pendingIp == 0) return false;
  sw.ip = sw.pendingIp;
  sw.pendingIp = 0;
  return true;
}

// False covers three cases: no reboot under way, still rebooting, or back with the same address.
// The new address is cleared once used, so a later upgrade keeps the address unless it is set
// again.
bool FinishReboot(SimSwitch& sw, int64_t nowMs) {
  if (sw.silentUntilMs < 0 || nowMs < sw.silentUntilMs) return false;
  sw.silentUntilMs = -1;
  if (sw.ipAfterUpgrade == 0 || sw.ipAfterUpgrade == sw.ip) return false;
  sw.ip = sw.ipAfterUpgrade;
  sw.ipAfterUpgrade = 0;
  return true;
}

}  // namespace quorix::sim
