/*
 * Drives the simulated switch's request handler with encoded requests and checks both the reply
 * bytes and the state left in the SimSwitch. In a reply the code is at byte 12, the result at byte
 * 15 and the sequence at byte 26, with options from byte 40. A changed address is only staged
 * until CommitPendingAddress runs. Repeated copies of a request are recognised by content and
 * time, so tests that send several changes to one switch vary the sequence and move the clock. The
 * last tests cover silence, reboot and packet loss.
 */
#include "mgmt_reply.h"

#include <gtest/gtest.h>

#include "unit/switch-sim/wire.h"

namespace quorix::sim {
namespace {

using test::Be16;
using test::Find;
using test::OptionsOf;
using test::RequestBuilder;
using test::U32;

constexpr uint32_t kPid = 0x12345678;
constexpr uint32_t kIp = 0x0A4D000A;     // 10.77.0.10
constexpr uint32_t kPeer = 0x0A4D0001;   // 10.77.0.1
constexpr uint32_t kNewIp = 0x0A4D0063;  // 10.77.0.99
constexpr uint32_t kMask24 = 0xFFFFFF00;

// The common starting point: a revision 2 switch outside loader mode with password "secret". Tests
// change only the fields they are about, and several compare against "core" to prove that nothing
// was applied.
SimSwitch MakeSwitch() {
  SimSwitch sw;
  const uint8_t mac[6] = {0x02, 0x51, 0x0a, 0x4d, 0x00, 0x0a};
  for (int i = 0; i < 6; ++i) sw.mac[i] = mac[i];
  sw.ip = kIp;
  sw.mask = kMask24;
  sw.gateway = kPeer;
  sw.revision = 2;
  sw.systemName = "core";
  sw.location = "rack 1";
  sw.password = "secret";
  sw.groupInterval = 125;
  sw.waitA = 20;
  sw.waitB = 60;
  return sw;
}

// Time is passed in, not read from a clock, so tests can place two requests 50 ms or 5 s apart
// without waiting.
RequestMeta Meta(int64_t nowMs = 0) {
  return {Delivery::kUnicast, kPeer, 5001, nowMs};
}

// The handler gets kPid as the switch's own identifier, whatever identifier the builder put into
// the request. The switch is passed by reference, so its changes carry over to the next call.
MgmtOutcome Send(SimSwitch& sw, const RequestBuilder& b, int64_t nowMs = 0) {
  return HandleRequest(b.bytes(), kPid, sw, Meta(nowMs));
}

TEST(MgmtReply, DiscoveryReplyCarriesHeaderAndEveryOption) {
  SimSwitch sw = MakeSwitch();
  MgmtOutcome out = Send(sw, RequestBuilder(1, kPid));
  ASSERT_TRUE(out.answer);
  const auto& r = out.reply;
  EXPECT_EQ(Be16(r, 0), 2);
  EXPECT_EQ(Be16(r, 2), 1);
  // The target MAC field of a reply carries the switch's own address.
  EXPECT_EQ(std::vector<uint8_t>(r.begin() + 4, r.begin() + 10),
            std::vector<uint8_t>(sw.mac, sw.mac + 6));
  EXPECT_EQ(Be16(r, 10), 2);
  EXPECT_EQ(Be16(r, 12), 2);
  EXPECT_EQ(r[15], 0);
  // The 32-bit identifier comes back unchanged, checked here as two halves of 0x12345678.
  EXPECT_EQ(Be16(r, 16), 0x1234);
  EXPECT_EQ(Be16(r, 18), 0x5678);

  auto opts = OptionsOf(r);
  std::vector<uint16_t> types;
  for (auto& o : opts) types.push_back(o.type);
  // The order is checked as well as the set. Option 129 is missing because sendSettable was not
  // turned on.
  EXPECT_EQ(types, (std::vector<uint16_t>{1, 2, 3, 4, 5, 6, 10, 22, 27, 28}));
  EXPECT_EQ(test::Text(Find(opts, 2)), "core");
  EXPECT_EQ(test::Text(Find(opts, 3)), "rack 1");
  EXPECT_EQ(U32(Find(opts, 4)), kIp);
  EXPECT_EQ(U32(Find(opts, 5)), kMask24);
  EXPECT_EQ(U32(Find(opts, 6)), kPeer);
  EXPECT_EQ(U32(Find(opts, 22)), 125u);
  EXPECT_EQ(U32(Find(opts, 27)), 20u);
  EXPECT_EQ(U32(Find(opts, 28)), 60u);
  // The options end exactly at the datagram's end.
  size_t total = 40;
  // The value excludes the type and length fields, hence 4 more bytes for each option.
  for (auto& o : opts) total += 4 + o.value.size();
  EXPECT_EQ(total, r.size());
}

TEST(MgmtReply, IpModeWidthFollowsRevisionAndBitmapIsSentWhenConfigured) {
  struct Case {
    uint16_t revision;
    uint16_t mode;
    // Only revision 1 uses one byte for option 10; the later revisions tested use two.
    size_t width;
  } cases[] = {{1, 1, 1}, {2, 2, 2}, {3, 0, 2}, {6, 1, 2}};
  for (const Case& c : cases) {
    SimSwitch sw = MakeSwitch();
    sw.revision = c.revision;
    sw.ipMode = c.mode;
    auto opts = OptionsOf(Send(sw, RequestBuilder(1, kPid)).reply);
    const auto* o = Find(opts, 10);
    ASSERT_NE(o, nullptr) << c.revision;
    ASSERT_EQ(o->value.size(), c.width) << c.revision;
    // The number is big-endian, so its low byte is last in either width, and these modes fit in
    // that byte.
    EXPECT_EQ(o->value.back(), c.mode);
    EXPECT_EQ(Find(opts, 129), nullptr);
  }
  SimSwitch sw = MakeSwitch();
  // Mode 3 and interval -1 make the switch leave out options 10 and 22 altogether, as a switch
  // that does not report them.
  sw.ipMode = 3;
  sw.groupInterval = -1;
  sw.sendSettable = true;
  // The four words go out big-endian one after another, so 0x002003FF becomes 00 20 03 FF and the
  // untouched last two words become eight zero bytes.
  sw.settable[0] = 0x002003FF;
  sw.settable[1] = 1;
  auto opts = OptionsOf(Send(sw, RequestBuilder(1, kPid)).reply);
  EXPECT_EQ(Find(opts, 10), nullptr);
  EXPECT_EQ(Find(opts, 22), nullptr);
  const auto* bitmap = Find(opts, 129);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->value,
            (std::vector<uint8_t>{0x00, 0x20, 0x03, 0xFF, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(MgmtReply, RepliesCodesByRequestAndMode) {
  struct Case {
    uint16_t command;
    bool loader;
    uint16_t pollReply;
    uint16_t code;
  } cases[] = {
      {1, false, 2, 2}, {5, false, 2, 2}, {5, false, 9, 9}, {1, true, 2, 12}, {5, true, 2, 12}};
  // Loader mode answers both discovery and poll with 12. Otherwise a poll gets the configured
  // pollReply, which may be 9.
  for (const Case& c : cases) {
    SimSwitch sw = MakeSwitch();
    sw.loader = c.loader;
    sw.pollReply = c.pollReply;
    MgmtOutcome out = Send(sw, RequestBuilder(c.command, kPid));
    ASSERT_TRUE(out.answer);
    EXPECT_EQ(Be16(out.reply, 12), c.code) << c.command << " loader " << c.loader;
  }
}

TEST(MgmtReply, DiscoveryAndPollAnswersEchoTheNumberOrCarryTheSwitchsOwn) {
  // A negative value means echo the request's number. Zero is a real number to send, so the test
  // for it must be "below 0", not "equal to 0".
  for (int32_t own : {-1, 0, 0x1234}) {
    SimSwitch sw = MakeSwitch();
    sw.answerSequence = own;
    for (uint16_t command : {1, 5}) {
      // 0x8001 has its top bit set, so an echo that passed through a signed 16-bit value would
      // show up here.
      MgmtOutcome out = Send(sw, RequestBuilder(command, kPid, nullptr, 0x8001));
      ASSERT_TRUE(out.answer);
      EXPECT_EQ(Be16(out.reply, 26), own < 0 ? 0x8001 : own) << command << " " << own;
    }
    // A change answer always echoes it.
    MgmtOutcome set = Send(sw, RequestBuilder(7, kPid, sw.mac, 41).Text(9, "admin"));
    ASSERT_TRUE(set.answer);
    EXPECT_EQ(Be16(set.reply, 26), 41) << own;
  }
}

TEST(MgmtReply, IgnoresOtherProductsShortDatagramsAndOtherSwitchesRequests) {
  SimSwitch sw = MakeSwitch();
  // One off in the identifier is another product's request, and it gets no reply at all, not an
  // error.
  EXPECT_FALSE(Send(sw, RequestBuilder(1, kPid + 1)).answer);
  std::vector<uint8_t> shortOne = RequestBuilder(1, kPid).bytes();
  // One byte less than a header.
  shortOne.resize(39);
  EXPECT_FALSE(HandleRequest(shortOne, kPid, sw, Meta()).answer);
  const uint8_t other[6] = {0x02, 0x51, 0, 0, 0, 1};
  for (uint16_t cmd : {3, 7, 10, 14}) {
    // The password is right and only the target MAC differs, so the MAC alone must stop these
    // requests. Request 10 would otherwise arm the upgrade checked below.
    EXPECT_FALSE(Send(sw, RequestBuilder(cmd, kPid, other, 1).Text(9, "secret")).answer) << cmd;
  }
  EXPECT_EQ(sw.systemName, "core");
  EXPECT_FALSE(sw.upgradeArmed);
}

TEST(MgmtReply, ChangeChecksPasswordAndEchoesSequence) {
  SimSwitch sw = MakeSwitch();
  // A wrong password is answered, not ignored: code 8 for request 7, result 2, and the request's
  // sequence, so the sender can match the refusal to what it sent.
  MgmtOutcome wrong = Send(sw, RequestBuilder(7, kPid, sw.mac, 41).Text(9, "nope").Text(2, "edge"));
  ASSERT_TRUE(wrong.answer);
  EXPECT_EQ(Be16(wrong.reply, 12), 8);
  EXPECT_EQ(wrong.reply[15], 2);
  EXPECT_EQ(Be16(wrong.reply, 26), 41);
  EXPECT_EQ(sw.systemName, "core");

  // The gateway precedes the mask here, so the handler must go by option type and not by position.
  // The new sequence also keeps this from being taken for the earlier request.
  MgmtOutcome ok = Send(sw,
                        RequestBuilder(3, kPid, sw.mac, 42)
                            .Text(9, "secret")
                            .Text(2, "edge")
                            .Text(3, "hall")
                            .U32(4, kNewIp)
                            .U32(6, 0x0A4D00FE)
                            .U32(5, 0xFFFF0000),
                        2000);
  ASSERT_TRUE(ok.answer);
  EXPECT_EQ(Be16(ok.reply, 12), 4);
  EXPECT_EQ(ok.reply[15], 0);
  EXPECT_EQ(Be16(ok.reply, 26), 42);
  auto opts = OptionsOf(ok.reply);
  EXPECT_EQ(test::Text(Find(opts, 2)), "edge");
  EXPECT_EQ(U32(Find(opts, 4)), kNewIp);  // the reply announces the new address
  EXPECT_EQ(U32(Find(opts, 5)), 0xFFFF0000u);
  EXPECT_EQ(sw.ip, kIp);  // ... and it takes effect only once the reply has gone
  EXPECT_TRUE(CommitPendingAddress(sw));
  EXPECT_EQ(sw.ip, kNewIp);
  EXPECT_EQ(sw.location, "hall");
  EXPECT_EQ(sw.gateway, 0x0A4D00FEu);
  // The first commit used up the staged address, so a second call has nothing to do and reports
  // false.
  EXPECT_FALSE(CommitPendingAddress(sw));
}

TEST(MgmtReply, NewPasswordReplacesTheOldOne) {
  SimSwitch sw = MakeSwitch();
  // Option 9 proves the old password and option 8 carries the new one, both in the same request.
  auto change = RequestBuilder(7, kPid, sw.mac, 1).Text(9, "secret").Text(8, "fresh");
  EXPECT_EQ(Send(sw, change).reply[15], 0);
  EXPECT_EQ(sw.password, "fresh");
  // The old password now fails with result 2. Sequence and time both differ from the first
  // request, so this is a new verdict and not a repeated one.
  EXPECT_EQ(Send(sw, RequestBuilder(7, kPid, sw.mac, 2).Text(9, "secret"), 5000).reply[15], 2);
  EXPECT_EQ(Send(sw, RequestBuilder(7, kPid, sw.mac, 3).Text(9, "fresh"), 9000).reply[15], 0);
}

TEST(MgmtReply, CopiesOfOneRequestGetOneAnswer) {
  // Broadcast and multicast copies of a password change: the second copy carries the
  // old password, but is the same request and gets the same verdict.
  SimSwitch sw = MakeSwitch();
  auto change = RequestBuilder(3, kPid, sw.mac, 7).Text(9, "secret").Text(8, "fresh");
  MgmtOutcome first = Send(sw, change, 100);
  // 50 ms later this counts as a copy and gets the stored reply. Judged again it would fail,
  // because the password is already "fresh". The send at 5000 comes 4850 ms after this one and is
  // judged afresh.
  MgmtOutcome second = Send(sw, change, 150);
  EXPECT_EQ(first.reply, second.reply);
  EXPECT_EQ(second.reply[15], 0);
  // Much later the same bytes are a new request, judged afresh.
  EXPECT_EQ(Send(sw, change, 5000).reply[15], 2);
}

TEST(MgmtReply, LoaderModeTakesRequest14WithoutPassword) {
  SimSwitch sw = MakeSwitch();
  sw.loader = true;
  MgmtOutcome out = Send(sw, RequestBuilder(14, kPid, sw.mac, 9).Text(9, "").U32(4, kNewIp));
  ASSERT_TRUE(out.answer);
  EXPECT_EQ(Be16(out.reply, 12), 15);
  EXPECT_EQ(out.reply[15], 0);
  EXPECT_EQ(Be16(out.reply, 26), 9);
  // As with other changes, the address is staged and not yet in use.
  EXPECT_EQ(sw.pendingIp, kNewIp);

  SimSwitch running = MakeSwitch();
  // Outside loader mode the right password does not help: the reply code is still 15, but the
  // result is 3.
  MgmtOutcome refused = Send(running, RequestBuilder(14, kPid, running.mac, 9).Text(9, "secret"));
  EXPECT_EQ(Be16(refused.reply, 12), 15);
  EXPECT_EQ(refused.reply[15], 3);
}

TEST(MgmtReply, BadValuesAreRefusedWholeWithParametersError) {
  const std::vector<std::pair<const char*, RequestBuilder>> cases = [] {
    uint8_t mac[6] = {0x02, 0x51, 0x0a, 0x4d, 0x00, 0x0a};
    // Each case starts from a request that would succeed, with the right password and a valid name
    // "x" ahead of the bad option. If options were applied as they are read, the name would
    // already have changed when the bad one is found.
    auto base = [&] { return RequestBuilder(7, kPid, mac, 1).Text(9, "secret").Text(2, "x"); };
    // The last two cases break the framing. One option claims 40 bytes but has a single value byte
    // behind its header; the other claims 2, less than the 4 its own type and length take.
    return std::vector<std::pair<const char*, RequestBuilder>>{
        {"group interval 50", base().U32(22, 50)},
        {"ip mode 7", base().U16(10, 7)},
        {"static address 0", base().U32(4, 0)},
        {"system name of 21", base().Text(2, std::string(21, 'n'))},
        {"option running past the end", base().Raw({0, 1, 0, 40, 'a'})},
        {"option length 2", base().Raw({0, 1, 0, 2})},
    };
  }();
  for (const auto& [name, req] : cases) {
    // A new switch for each case, so one refusal cannot influence the next.
    SimSwitch sw = MakeSwitch();
    MgmtOutcome out = Send(sw, req);
    ASSERT_TRUE(out.answer) << name;
    EXPECT_EQ(out.reply[15], 4) << name;
    EXPECT_EQ(sw.systemName, "core") << name;
  }
}

TEST(MgmtReply, OptionsOutsideTheBitmapAreNotApplied) {
  SimSwitch sw = MakeSwitch();
  sw.revision = 3;  // no preset and no option 129: nothing is settable
  // The options are dropped without an error, so result 0 does not mean that a value was taken.
  // The request has no option 9 either and is still answered with 0.
  MgmtOutcome out = Send(sw, RequestBuilder(7, kPid, sw.mac, 1).Text(2, "edge").U32(4, kNewIp));
  EXPECT_EQ(out.reply[15], 0);
  EXPECT_EQ(sw.systemName, "core");
  EXPECT_EQ(sw.pendingIp, 0u);
}

TEST(MgmtReply, IpModeOfEitherWidthSwitchesToDhcpAndTakesALease) {
  SimSwitch rev1 = MakeSwitch();
  rev1.revision = 1;
  rev1.sendSettable = true;  // the revision 1 preset leaves option 10 out
  // Adds bit 9 to the revision 1 preset 0x1FF, which is what lets option 10 through.
  rev1.settable[0] = 0x3FF;
  rev1.dhcpPool = {kNewIp};
  // From the refresh dialog a revision 1 switch gets the one-byte form.
  MgmtOutcome out = Send(rev1, RequestBuilder(7, kPid, rev1.mac, 1)
                                   .Text(9, "secret")
                                   .U32(4, 0)
                                   .U32(6, 0)
                                   .U32(5, 0)
                                   .U8(10, 1));
  // The zero address comes before the mode in the request, yet it is accepted, while a static
  // address of 0 is refused. The address can therefore be judged only once the whole request has
  // been read.
  EXPECT_EQ(out.reply[15], 0);
  EXPECT_EQ(rev1.ipMode, 1);
  auto opts = OptionsOf(out.reply);
  EXPECT_EQ(Find(opts, 10)->value, std::vector<uint8_t>{1});
  // The reply already names the leased address, though the switch moves to it only on commit.
  EXPECT_EQ(U32(Find(opts, 4)), kNewIp);
  EXPECT_EQ(U32(Find(opts, 5)), kMask24);  // a zero mask keeps the old one

  SimSwitch rev2 = MakeSwitch();
  // Revision 2 sends the mode in two bytes. With an empty pool the change of mode still succeeds.
  out = Send(rev2, RequestBuilder(7, kPid, rev2.mac, 1).Text(9, "secret").U32(4, 0).U16(10, 1));
  EXPECT_EQ(out.reply[15], 0);
  EXPECT_EQ(rev2.ipMode, 1);
  EXPECT_EQ(rev2.pendingIp, 0u);  // no pool: the switch keeps its address
}

TEST(MgmtReply, DhcpRefreshTakesTheNextPoolAddressOrFailsWithResult6) {
  SimSwitch sw = MakeSwitch();
  sw.ipMode = 1;
  sw.dhcpPool = {kNewIp, kNewIp + 1};
  auto refresh = [&](uint16_t seq, int64_t now) {
    // The caller supplies both sequence and time, so that three otherwise equal refreshes are not
    // answered as copies of the first.
    return Send(sw,
                RequestBuilder(3, kPid, sw.mac, seq, 1, 6)
                    .Text(9, "secret")
                    .U32(4, 0)
                    .U32(6, 0)
                    .U32(5, 0)
                    .U16(10, 1),
                now);
  };
  MgmtOutcome a = refresh(1, 0);
  EXPECT_EQ(a.reply[15], 0);
  EXPECT_EQ(U32(Find(OptionsOf(a.reply), 4)), kNewIp);
  // Makes the leased address the current one, so the next refresh starts from it.
  CommitPendingAddress(sw);
  MgmtOutcome b = refresh(2, 2000);
  EXPECT_EQ(U32(Find(OptionsOf(b.reply), 4)), kNewIp + 1);
  CommitPendingAddress(sw);
  // Both pool addresses, .99 and .100, have been given out. The reply has result 6 but still
  // carries the current address, .100.
  MgmtOutcome c = refresh(3, 4000);
  EXPECT_EQ(Be16(c.reply, 12), 4);
  EXPECT_EQ(c.reply[15], 6);
  EXPECT_EQ(U32(Find(OptionsOf(c.reply), 4)), kNewIp + 1);  // the row still updates
}

TEST(MgmtReply, ForcedResultsWithAndWithoutText) {
  SimSwitch sw = MakeSwitch();
  // The password is right, so the 255 comes from the forced result alone. forcedText adds the
  // message as option 30.
  sw.forcedResult = 255;
  sw.forcedText = true;
  sw.forcedTextValue = "Flash busy";
  MgmtOutcome out = Send(sw, RequestBuilder(7, kPid, sw.mac, 1).Text(9, "secret").Text(2, "e"));
  EXPECT_EQ(out.reply[15], 255);
  EXPECT_EQ(test::Text(Find(OptionsOf(out.reply), 30)), "Flash busy");
  EXPECT_EQ(sw.systemName, "core");  // a refused request changes nothing
  // Discovery is not among the forced requests by default.
  EXPECT_EQ(Send(sw, RequestBuilder(1, kPid)).reply[15], 0);

  SimSwitch plain = MakeSwitch();
  // Without forcedText the result stands alone. The forced result also covers the upgrade trigger,
  // which must then leave the switch unarmed.
  plain.forcedResult = 5;
  out = Send(plain, RequestBuilder(10, kPid, plain.mac, 3).Text(9, "secret"));
  EXPECT_EQ(Be16(out.reply, 12), 11);
  EXPECT_EQ(out.reply[15], 5);
  EXPECT_EQ(Find(OptionsOf(out.reply), 30), nullptr);
  EXPECT_FALSE(plain.upgradeArmed);
}

TEST(MgmtReply, UpgradeTriggerArmsTheSwitch) {
  SimSwitch sw = MakeSwitch();
  MgmtOutcome wrong = Send(sw, RequestBuilder(10, kPid, sw.mac, 17).Text(9, "nope"));
  EXPECT_EQ(Be16(wrong.reply, 12), 11);
  EXPECT_EQ(wrong.reply[15], 2);
  EXPECT_FALSE(sw.upgradeArmed);
  MgmtOutcome ok = Send(sw, RequestBuilder(10, kPid, sw.mac, 18).Text(9, "secret"));
  EXPECT_EQ(ok.reply[15], 0);
  EXPECT_EQ(Be16(ok.reply, 26), 18);
  EXPECT_TRUE(sw.upgradeArmed);

  SimSwitch loader = MakeSwitch();
  loader.loader = true;
  // In loader mode the trigger is accepted without option 9.
  EXPECT_EQ(Send(loader, RequestBuilder(10, kPid, loader.mac, 1)).reply[15], 0);
  EXPECT_TRUE(loader.upgradeArmed);
}

TEST(MgmtReply, SilenceAndLoss) {
  SimSwitch sw = MakeSwitch();
  EXPECT_TRUE(Hears(sw, 0));
  // The limit belongs to the silent side: 2999 is still heard, 3000 is not.
  sw.silentAfterMs = 3000;
  EXPECT_TRUE(Hears(sw, 2999));
  EXPECT_FALSE(Hears(sw, 3000));

  SimSwitch lossy = MakeSwitch();
  lossy.loss.every = 3;
  std::vector<bool> heard;
  // Drops the third and sixth datagram. The time stays 0, so the change comes from a count kept in
  // the switch: Hears must be called once per datagram, since an extra call shifts the pattern.
  for (int i = 0; i < 6; ++i) heard.push_back(Hears(lossy, 0));
  EXPECT_EQ(heard, (std::vector<bool>{true, true, false, true, true, false}));

  SimSwitch rebooting = MakeSwitch();
  rebooting.silentUntilMs = 1000;
  rebooting.ipAfterUpgrade = kNewIp;
  EXPECT_FALSE(Hears(rebooting, 999));
  // Before the silence ends FinishReboot reports false. At 1000 exactly it succeeds and moves the
  // switch to ipAfterUpgrade, and the switch hears again.
  EXPECT_FALSE(FinishReboot(rebooting, 999));
  EXPECT_TRUE(FinishReboot(rebooting, 1000));
  EXPECT_EQ(rebooting.ip, kNewIp);
  EXPECT_TRUE(Hears(rebooting, 1000));
}

TEST(Loss, SeededFractionIsRepeatable) {
  LossPlan a, b, c;
  a.fraction = b.fraction = c.fraction = 0.25;
  a.seed = b.seed = 7;
  c.seed = 8;
  int dropped = 0;
  bool differs = false;
  for (int i = 0; i < 2000; ++i) {
    // Each call advances the plan, so the result is kept for both comparisons instead of being
    // drawn again.
    bool da = ShouldDrop(a);
    EXPECT_EQ(da, ShouldDrop(b));
    // Once a difference is found, c is no longer drawn, which is enough because only the first
    // difference matters.
    differs = differs || da != ShouldDrop(c);
    dropped += da;
  }
  // A quarter of 2000 is 500. The bounds leave 100 either way, about five standard deviations, and
  // the fixed seed gives the same count on each run.
  EXPECT_GT(dropped, 400);
  EXPECT_LT(dropped, 600);
  EXPECT_TRUE(differs);
}

}  // namespace
}  // namespace quorix::sim
