// One upgrade's states driven by hand: time is given to each call, datagrams are
// fed in, sends are recorded. Several jobs side by side keep apart.
#include <gtest/gtest.h>

#include "cli/box_capture.h"
#include "cli/upgrade_job.h"
#include "firmware/tftp_packets.h"
#include "firmware/upload_claim.h"
#include "support/scoped_runtime_folder.h"
#include "unit/cli/cli_fixture.h"

namespace quorix::cli {
namespace {

using Clock = UpgradeJob::Clock;
using std::chrono::milliseconds;
using std::chrono::seconds;
using test::Ack;
using test::Reply;

DeviceRecord Switch(uint32_t ip, const char* mac) {
  DeviceRecord r{};
  r.ipAddress = ip;
  r.subnetMask = 0xFFFF0000;
  CopyField(r.ipText, DottedText(ip));
  CopyField(r.macText, mac);
  r.upgradeWaitA = 1;
  r.upgradeWaitB = 2;
  return r;
}

struct CliUpgradeJob : ::testing::Test {
  quorix::test::ScopedRuntimeFolder run;  // the uploads' claims, apart from other tests'
  test::Recorder net;
  BoxCapture boxes;
  Clock::time_point t0 = Clock::now();
  std::vector<uint8_t> image = std::vector<uint8_t>(1300, 0x5A);  // blocks of 512, 512, 276
};

TEST_F(CliUpgradeJob, AFullUpgradeFromTriggerToVerdict) {
  UpgradeJob job(Switch(0x0A4D0101, "02510a4d0101"), "fw/img.hex", "pw", test::MemoryImage(image));
  job.Start(t0, 41);
  auto sent = net.Taken();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].kind, quorix::test::SendKind::Unicast);
  EXPECT_EQ(sent[0].bytes.size(), 40u + 4 + 2) << "trigger with the password option";
  EXPECT_EQ(DecodeHeader(sent[0].bytes).sequence, 41);

  // Another sequence or another switch's answer accepts nothing.
  job.OnReply(
      *ReadSwitchReply(Reply(kReplyUpgradeTrigger, "02510a4d0101", 0, 40), 1, test::kProtocolId),
      t0);
  job.OnReply(
      *ReadSwitchReply(Reply(kReplyUpgradeTrigger, "02510a4d0101", 0, 41), 1, test::kProtocolId),
      t0 + milliseconds(10));
  job.Tick(t0 + milliseconds(1999));
  EXPECT_EQ(job.phase(), UpgradeJob::Phase::Triggered);
  job.Tick(t0 + seconds(2));
  auto tftp = net.Tftp(0x0A4D0101);
  ASSERT_EQ(tftp.size(), 1u);
  EXPECT_EQ(tftp[0].Opcode(), kTftpWriteRequest);
  EXPECT_EQ(tftp[0].port, 69);

  auto now = t0 + seconds(2);
  for (uint16_t block = 0; block <= 3; ++block) job.OnTftp(Ack(block), now);
  tftp = net.Tftp(0x0A4D0101);
  ASSERT_EQ(tftp.size(), 4u);
  EXPECT_EQ(tftp[3].bytes.size(), 4u + 276);
  EXPECT_EQ(job.BytesSent(), 1300u);

  // 5 s after the final acknowledgement the restart wait (1 + 2 s) begins.
  job.Tick(now + seconds(5));
  EXPECT_EQ(job.phase(), UpgradeJob::Phase::Waiting);
  job.Tick(now + seconds(8));
  ASSERT_TRUE(job.PassDue(now + seconds(8)));
  // An answer before the first pass does not count.
  auto back =
      *ReadSwitchReply(Reply(kReplyDiscovery, "02510a4d0101"), 0x0A4D0163, test::kProtocolId);
  job.OnReply(back, now + seconds(8));
  EXPECT_FALSE(job.Done());
  job.PassSent(now + seconds(8));
  job.OnReply(back, now + seconds(9));  // a new address, the same MAC
  EXPECT_EQ(job.Verdict(), kUpgradeSuccessful);
}

TEST_F(CliUpgradeJob, ATriggerWithoutAnswerIsSentAgainAndARefusedOneIsNot) {
  UpgradeJob lost(Switch(0x0A4D0101, "02510a4d0101"), "fw/img.hex", "pw", test::MemoryImage(image));
  lost.Start(t0, 12, 1);
  lost.Tick(t0 + seconds(2));
  auto sent = net.Taken();
  ASSERT_EQ(sent.size(), 2u) << "the same trigger once more";
  EXPECT_EQ(sent[1].bytes, sent[0].bytes);
  EXPECT_EQ(lost.phase(), UpgradeJob::Phase::Triggered);
  lost.OnReply(
      *ReadSwitchReply(Reply(kReplyUpgradeTrigger, "02510a4d0101", 0, 12), 1, test::kProtocolId),
      t0 + seconds(3));
  lost.Tick(t0 + seconds(4));
  EXPECT_EQ(lost.phase(), UpgradeJob::Phase::Uploading);
  ASSERT_EQ(net.Tftp(0x0A4D0101).size(), 1u);

  // Resends used up: the trigger fails as without them.
  UpgradeJob silent(Switch(0x0A4D0102, "02510a4d0102"), "fw/img.hex", "pw",
                    test::MemoryImage(image));
  silent.Start(t0, 13, 1);
  silent.Tick(t0 + seconds(2));
  silent.Tick(t0 + seconds(4));
  EXPECT_EQ(silent.Verdict(), kTriggerFail);

  // A refusal is an answer: nothing is sent again.
  UpgradeJob refused(Switch(0x0A4D0103, "02510a4d0103"), "fw/img.hex", "pw",
                     test::MemoryImage(image));
  refused.Start(t0, 14, 3);
  const size_t before = net.Taken().size();
  refused.OnReply(
      *ReadSwitchReply(Reply(kReplyUpgradeTrigger, "02510a4d0103", 5, 14), 1, test::kProtocolId),
      t0 + milliseconds(10));
  refused.Tick(t0 + seconds(2));
  EXPECT_EQ(net.Taken().size(), before);
  EXPECT_EQ(refused.Verdict(), kTriggerFail);
}

TEST_F(CliUpgradeJob, VerdictsOfTheFailures) {
  // No answer to the trigger.
  UpgradeJob silent(Switch(0x0A4D0101, "02510a4d0101"), "img.hex", "pw", test::MemoryImage(image));
  silent.Start(t0, 1);
  silent.Tick(t0 + seconds(2));
  EXPECT_EQ(silent.Verdict(), kTriggerFail);

  // An ERROR packet: the switch's text is the verdict.
  UpgradeJob refused(Switch(0x0A4D0102, "02510a4d0102"), "img.hex", "pw", test::MemoryImage(image));
  refused.Start(t0, 2);
  refused.OnReply(
      *ReadSwitchReply(Reply(kReplyUpgradeTrigger, "02510a4d0102", 0, 2), 1, test::kProtocolId),
      t0);
  refused.Tick(t0 + seconds(2));
  std::vector<uint8_t> error = {0, 5, 0, 3, 'D', 'i', 's', 'k', ' ', 'f', 'u', 'l', 'l', 0};
  refused.OnTftp(Ack(0), t0 + seconds(2));
  refused.OnTftp(error, t0 + milliseconds(3500));
  EXPECT_EQ(refused.Verdict(), "Disk full");
  // Its time is its own: it does not grow while other uploads go on.
  refused.Tick(t0 + seconds(30));
  refused.OnReply(*ReadSwitchReply(Reply(kReplyDiscovery, "02510a4d0109"), 9, test::kProtocolId),
                  t0 + seconds(40));
  EXPECT_DOUBLE_EQ(refused.UploadSeconds(), 1.5);

  // No device behind the write request: five resends, then "Device not found".
  UpgradeJob gone(Switch(0x0A4D0103, "02510a4d0103"), "img.hex", "", test::MemoryImage(image));
  gone.Start(t0, 3);
  gone.OnReply(
      *ReadSwitchReply(Reply(kReplyUpgradeTrigger, "02510a4d0103", 0, 3), 1, test::kProtocolId),
      t0);
  for (int ms = 2000; ms <= 12000 && !gone.Done(); ms += 100) gone.Tick(t0 + milliseconds(ms));
  EXPECT_EQ(gone.Verdict(), "Device not found");
  EXPECT_EQ(net.Tftp(0x0A4D0103).size(), 6u);
}

// The image replaced by other bytes or cut after the first block: the switch
// would get one file's head and another's tail. The upload stops there and fails.
TEST_F(CliUpgradeJob, AnImageThatChangesDuringTheUploadFailsIt) {
  std::vector<uint8_t> other = image;
  other[5] ^= 1;
  const std::vector<uint8_t> cut(image.begin(), image.begin() + 700);
  struct Case {
    const char* what;
    const std::vector<uint8_t>& after;
    void (*identity)(FirmwareBlockRead& r);
  } cases[] = {
      {"replaced", other, [](FirmwareBlockRead& r) { r.identity.inode += 1; }},
      {"written in place", other, [](FirmwareBlockRead& r) { r.identity.modifiedNs += 1; }},
      {"cut", cut, [](FirmwareBlockRead&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool changed = false;
    FirmwareReader first = test::MemoryImage(image), then = test::MemoryImage(c.after);
    FirmwareReader reader = [&](const std::string& path, uint64_t offset, std::span<uint8_t> out) {
      if (!changed) return first(path, offset, out);
      FirmwareBlockRead r = then(path, offset, out);
      c.identity(r);
      return r;
    };
    UpgradeJob job(Switch(0x0A4D0101, "02510a4d0101"), "img.hex", "pw", reader);
    job.Start(t0, 5);
    job.OnReply(
        *ReadSwitchReply(Reply(kReplyUpgradeTrigger, "02510a4d0101", 0, 5), 1, test::kProtocolId),
        t0);
    job.Tick(t0 + seconds(2));
    const size_t before = net.Tftp(0x0A4D0101).size();
    for (uint16_t block = 0; block <= 3 && !job.Done(); ++block) {
      job.OnTftp(Ack(block), t0 + seconds(2));
      changed = true;  // after block 1 went out and block 2 was read ahead
    }
    EXPECT_EQ(job.Verdict(), kFirmwareChangedText);
    EXPECT_FALSE(job.Succeeded());
    // Blocks 1 and 2 went out; block 3, of the changed file, did not.
    const auto tftp = net.Tftp(0x0A4D0101);
    ASSERT_EQ(tftp.size() - before, 2u);
    EXPECT_EQ(tftp.back().Block(), 2);
    // Nothing more afterwards, not even a resend.
    job.Tick(t0 + seconds(10));
    EXPECT_EQ(net.Tftp(0x0A4D0101).size(), tftp.size());
  }
}

// Another upload to the switch (another quorix-cli upgrade, the window) holds
// it: this one says so and sends nothing, not even its trigger. Other switches
// go on; once the other upload has ended, the switch is free again.
TEST_F(CliUpgradeJob, ASecondUploadToASwitchSaysSoAndSendsNothing) {
  UpgradeJob first(Switch(0x0A4D0101, "02510a4d0101"), "img.hex", "pw", test::MemoryImage(image));
  first.Start(t0, 5);
  ASSERT_EQ(net.Taken().size(), 1u);
  EXPECT_TRUE(UploadClaim(0x0A4D0101).OtherUpload());  // what the window would find

  UpgradeJob second(Switch(0x0A4D0101, "02510a4d0101"), "img.hex", "pw", test::MemoryImage(image));
  second.Start(t0, 6);
  EXPECT_TRUE(second.Done());
  EXPECT_FALSE(second.Succeeded());
  EXPECT_EQ(second.Verdict(), kOtherUploadText);
  EXPECT_EQ(net.Taken().size(), 1u);

  UpgradeJob other(Switch(0x0A4D0102, "02510a4d0102"), "img.hex", "pw", test::MemoryImage(image));
  other.Start(t0, 7);
  EXPECT_EQ(net.Taken().size(), 2u);
  EXPECT_EQ(other.phase(), UpgradeJob::Phase::Triggered);

  // The first one's trigger had no answer: it ends and lets go of the switch.
  first.Tick(t0 + seconds(2));
  ASSERT_EQ(first.Verdict(), kTriggerFail);
  UpgradeJob again(Switch(0x0A4D0101, "02510a4d0101"), "img.hex", "pw", test::MemoryImage(image));
  again.Start(t0 + seconds(2), 8);
  EXPECT_EQ(again.phase(), UpgradeJob::Phase::Triggered);
  EXPECT_EQ(net.Taken().size(), 3u);
}

TEST_F(CliUpgradeJob, JobsSideBySideKeepTheirOwnTransfers) {
  UpgradeJob a(Switch(0x0A4D0101, "02510a4d0101"), "img.hex", "pw", test::MemoryImage(image));
  UpgradeJob b(Switch(0x0A4D0102, "02510a4d0102"), "img.hex", "pw", test::MemoryImage(image));
  a.Start(t0, 7);
  b.Start(t0, 8);
  // Each answer carries its own trigger's sequence.
  a.OnReply(
      *ReadSwitchReply(Reply(kReplyUpgradeTrigger, "02510a4d0101", 0, 8), 1, test::kProtocolId),
      t0);
  b.OnReply(
      *ReadSwitchReply(Reply(kReplyUpgradeTrigger, "02510a4d0102", 0, 8), 1, test::kProtocolId),
      t0);
  a.Tick(t0 + seconds(2));
  b.Tick(t0 + seconds(2));
  EXPECT_EQ(a.Verdict(), kTriggerFail);
  ASSERT_EQ(b.phase(), UpgradeJob::Phase::Uploading);
  b.OnTftp(Ack(0), t0 + seconds(2));
  b.OnTftp(Ack(1), t0 + seconds(2));
  EXPECT_EQ(net.Tftp(0x0A4D0101).size(), 0u);
  EXPECT_EQ(net.Tftp(0x0A4D0102).back().Block(), 2);
}

TEST_F(CliUpgradeJob, CancelWaitsForTheBlockInFlight) {
  UpgradeJob job(Switch(0x0A4D0101, "02510a4d0101"), "img.hex", "pw", test::MemoryImage(image));
  job.Start(t0, 9);
  job.OnReply(
      *ReadSwitchReply(Reply(kReplyUpgradeTrigger, "02510a4d0101", 0, 9), 1, test::kProtocolId),
      t0);
  job.Tick(t0 + seconds(2));
  job.OnTftp(Ack(0), t0 + seconds(2));  // block 1 goes out
  job.Cancel(t0 + seconds(2));
  EXPECT_FALSE(job.Done());
  // Nothing more is sent, not even a resend, while its acknowledgement is awaited.
  job.Tick(t0 + milliseconds(4900));
  size_t sent = net.Tftp(0x0A4D0101).size();
  job.OnTftp(Ack(1), t0 + seconds(4));
  EXPECT_EQ(net.Tftp(0x0A4D0101).size(), sent);
  EXPECT_EQ(job.Verdict(),
            "Cancelled at 512/1300 bytes: block 1 was acknowledged; the switch was sent nothing "
            "more and keeps its firmware");

  UpgradeJob queued(Switch(0x0A4D0102, "02510a4d0102"), "img.hex", "pw", test::MemoryImage(image));
  queued.Cancel(t0);
  EXPECT_EQ(queued.Verdict(), "Cancelled: not started");
}

}  // namespace
}  // namespace quorix::cli
