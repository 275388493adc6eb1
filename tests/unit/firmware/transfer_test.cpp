// The upload as the switch and the user see it: datagrams on the wire, the
// "Upgrade State" text, boxes and the event log, with the dialog's timers fired
// in time order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "eventlog/event_log.h"
#include "firmware_fixture.h"

namespace quorix::test {
namespace {

using namespace std::chrono_literals;

class TransferTest : public FirmwareEnv {
 protected:
  static constexpr const char* kPath = "/fw/img.hex";

  void Open(size_t fileSize, DeviceRecord r = SwitchRecord()) {
    mem.files[kPath] = Pattern(fileSize);
    FirmwarePathKept() = kPath;
    dlg = std::make_unique<Firmware_Upgrade>(r, false, mem.Reader());
    timers.Watch(*dlg);
    dlg->Create();
  }
  // Start with an acknowledged trigger: after the 2 s wait the write request goes out.
  void StartAccepted() {
    dlg->TypeText(kIdFwPassword, "abc");
    dlg->Click(kIdFwStart);
    Pending().upgradeAccepted.store(1);
    timers.Advance(2000ms);
    net.sent.clear();
  }
  void Deliver(const std::vector<uint8_t>& d, uint32_t from = kSwitchIp) {
    net.Queue(d, from);
    dlg->SendMessage(kTftpMessage, 7, 1);
  }
  std::string State() const { return dlg->GetDlgItemText(kIdFwState); }

  MemoryFiles mem;
  std::unique_ptr<Firmware_Upgrade> dlg;
};

TEST_F(TransferTest, WriteRequestGoesToPort69WithTheTargetsMask) {
  Open(1000);
  FirmwarePathKept() = "C:\\fw\\img.hex";
  mem.files["C:\\fw\\img.hex"] = Pattern(10);
  dlg->SetDlgItemText(kIdFwPath, "C:\\fw\\img.hex");
  dlg->TypeText(kIdFwPassword, "abc");
  dlg->Click(kIdFwStart);
  Pending().upgradeAccepted.store(1);
  timers.Advance(2000ms);
  auto tftp = net.Of(SendKind::Tftp);
  ASSERT_EQ(tftp.size(), 1u);
  EXPECT_EQ(tftp[0].bytes, (std::vector<uint8_t>{0, 2, 'i', 'm', 'g', '.', 'h', 'e', 'x', 0, 'o',
                                                 'c', 't', 'e', 't', 0}));
  EXPECT_EQ(tftp[0].ip, kSwitchIp);
  EXPECT_EQ(tftp[0].port, 69);
  EXPECT_EQ(tftp[0].mask, kSwitchMask);
  EXPECT_EQ(Pending().upgradeAccepted.load(), 0);  // cleared once the request went out
  EXPECT_EQ(State(), "Wait....");
}

struct SizeCase {
  size_t fileSize;
  std::vector<size_t> blockSizes;
  std::vector<std::string> stateAfterBlock;  // "" where the text stays "Wait...."
};

class TransferSizes : public TransferTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(TransferSizes, BlocksAndTexts) {
  const SizeCase& c = GetParam();
  Open(c.fileSize);
  StartAccepted();
  const std::vector<uint8_t> file = Pattern(c.fileSize);
  size_t offset = 0;
  for (size_t i = 0; i < c.blockSizes.size(); ++i) {
    uint16_t block = static_cast<uint16_t>(i + 1);
    Deliver(Ack(block - 1));
    auto data = net.Data(block);
    ASSERT_EQ(data.size(), 1u) << "block " << block;
    ASSERT_EQ(data[0].DataSize(), c.blockSizes[i]);
    EXPECT_TRUE(std::equal(data[0].bytes.begin() + 4, data[0].bytes.end(), file.begin() + offset));
    offset += c.blockSizes[i];
    EXPECT_EQ(State(), c.stateAfterBlock[i].empty() ? "Wait...." : c.stateAfterBlock[i]);
  }
  EXPECT_EQ(dlg->GetDlgItemText(kIdFwProgress), "100");
  // The final acknowledgement: 5 s later the dialog closes and verification starts.
  size_t sends = net.sent.size();
  Deliver(Ack(static_cast<uint16_t>(c.blockSizes.size())));
  timers.Advance(4900ms);
  EXPECT_FALSE(dlg->IsEnded());
  EXPECT_FALSE(Verification().Running());
  timers.Advance(100ms);
  EXPECT_TRUE(dlg->IsEnded());
  EXPECT_TRUE(Verification().Running());
  EXPECT_EQ(net.sent.size(), sends);  // nothing resent during the wait
  EXPECT_EQ(dlg->Session().State().bytesSent, 0u);
  EXPECT_TRUE(boxes.shown.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, TransferSizes,
    ::testing::Values(SizeCase{1000, {512, 488}, {"", "Complete...1000/1000 bytes"}},
                      SizeCase{1024,
                               {512, 512, 0},
                               {"", "Upgrade...1024/1024 bytes", "Complete...1024/1024 bytes"}},
                      SizeCase{0, {0}, {"Complete...0/0 bytes"}}));

TEST_F(TransferTest, DuplicateAckIsIgnored) {
  Open(5000);
  StartAccepted();
  Deliver(Ack(0));
  Deliver(Ack(1));
  Deliver(Ack(2));
  size_t sends = net.sent.size();
  Deliver(Ack(1));
  Deliver(Ack(2));
  Deliver(Ack(0));
  EXPECT_EQ(net.sent.size(), sends);
  EXPECT_EQ(net.Data(3).size(), 1u);
  EXPECT_EQ(net.Data(2).size(), 1u);
}

TEST_F(TransferTest, SilenceAfterAck5SendsBlock6ElevenTimesThenFails) {
  Open(5000);  // ten blocks: nine of 512 bytes and one of 392
  StartAccepted();
  for (uint16_t b = 0; b <= 5; ++b) Deliver(Ack(b));
  timers.Advance(60s);
  auto block6 = net.Data(6);
  ASSERT_EQ(block6.size(), 11u);
  for (size_t i = 1; i < block6.size(); ++i) {
    auto gap = block6[i].at - block6[i - 1].at;
    EXPECT_GT(gap, 1500ms);
    EXPECT_LE(gap, 3000ms);
  }
  EXPECT_EQ(net.Data(7).size(), 0u);
  EXPECT_EQ(State(), "Firmware upgrade failed, translate 3072/5000 bytes");
  EXPECT_NE(LogText().find(" 192.168.1.10 Firmware upgrade failed, translate 3072/5000 bytes \r\n"),
            std::string::npos);
  EXPECT_FALSE(dlg->IsEnded());
  EXPECT_FALSE(dlg->IsTimerRunning(kDataTimer));
  // A later ACK 0 starts over at block 1, counting from zero.
  Deliver(Ack(0));
  ASSERT_EQ(net.Data(1).size(), 2u);
  Deliver(Ack(1));
  EXPECT_EQ(State(), "Upgrade...1024/5000 bytes");
}

TEST_F(TransferTest, ResentBlocksAreCountedOnce) {
  Open(2000);
  StartAccepted();
  Deliver(Ack(0));
  timers.Advance(3000ms);  // block 1 resent once
  ASSERT_EQ(net.Data(1).size(), 2u);
  Deliver(Ack(1));
  EXPECT_EQ(State(), "Upgrade...1024/2000 bytes");
}

TEST_F(TransferTest, ErrorPacketIsLoggedShownAndClosesTheDialog) {
  Open(5000);
  StartAccepted();
  Deliver(Ack(0));
  Deliver(Ack(1));
  std::string d("\0\5\0\3Disk full\0", 14);
  Deliver(std::vector<uint8_t>(d.begin(), d.end()));
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "Disk full");
  EXPECT_EQ(boxes.shown[0].caption, "Firmware upgrade failed");
  EXPECT_EQ(boxes.shown[0].icon, BoxIcon::Error);
  EXPECT_EQ(boxes.shown[0].owner, dlg.get());
  EXPECT_NE(LogText().find(" 192.168.1.10 Disk full \r\n"), std::string::npos);
  EXPECT_TRUE(dlg->IsEnded());
  EXPECT_EQ(State(), " ");
  EXPECT_EQ(dlg->Session().State().currentBlock, 0);
  EXPECT_EQ(dlg->Session().State().lastBlock, kNoLastBlock);
  EXPECT_EQ(net.tftpWindow, nullptr);
}

// A switch, or anyone sending from its address, must not write lines of its own
// into the log; nor open box after box while the first is open.
TEST_F(TransferTest, ErrorTextCannotForgeLogLinesOrStackBoxes) {
  Open(5000);
  StartAccepted();
  Deliver(Ack(0));
  std::string d("\0\5\0\3Disk full\r\n12/18/2026 09:05:07 10.0.0.9 Not alive\x7f\t\0", 56);
  int open = 0, maxOpen = 0, delivered = 0;
  boxes.whileOpen = [&](const BoxRequest&) {
    maxOpen = std::max(maxOpen, ++open);
    if (delivered++ < 20) Deliver(std::vector<uint8_t>(d.begin(), d.end()));
    --open;
  };
  Deliver(std::vector<uint8_t>(d.begin(), d.end()));
  const std::string text = "Disk full??12/18/2026 09:05:07 10.0.0.9 Not alive??";
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, text);
  EXPECT_EQ(maxOpen, 1);
  const std::string log = LogText();
  EXPECT_EQ(log.substr(log.find(' ', 11)), " 192.168.1.10 " + text + " \r\n");
  EXPECT_TRUE(dlg->IsEnded());
}

TEST_F(TransferTest, DatagramFromAnotherAddressIsIgnored) {
  Open(1000);
  StartAccepted();
  Deliver(Ack(0), kSwitchIp + 1);
  std::string d("\0\5\0\3Disk full\0", 14);
  Deliver(std::vector<uint8_t>(d.begin(), d.end()), 0x0A000001);
  EXPECT_TRUE(net.sent.empty());
  EXPECT_TRUE(boxes.shown.empty());
  Deliver(Ack(0));
  EXPECT_EQ(net.Data(1).size(), 1u);
}

TEST_F(TransferTest, ReadMessageWithAnErrorWordIsNotRead) {
  Open(1000);
  StartAccepted();
  net.Queue(Ack(0), kSwitchIp);
  dlg->SendMessage(kTftpMessage, 7, 1 | (10054 << 16));
  dlg->SendMessage(kTftpMessage + 1, 7, 1);  // not a TFTP message number
  EXPECT_EQ(net.queued[RecordingTransport::kTftpSocket].size(), 1u);
  EXPECT_TRUE(net.sent.empty());
}

TEST_F(TransferTest, WriteRequestResendsThenDeviceNotFound) {
  Open(1000);
  dlg->TypeText(kIdFwPassword, "abc");
  dlg->Click(kIdFwStart);
  Pending().upgradeAccepted.store(1);
  timers.Advance(2000ms);
  const milliseconds start = timers.now;
  timers.Advance(30s);
  std::vector<milliseconds> at;
  for (const Sent& s : net.Of(SendKind::Tftp)) {
    EXPECT_EQ(s.Opcode(), 2);
    at.push_back(s.at - start);
  }
  EXPECT_EQ(at, (std::vector<milliseconds>{0ms, 3000ms, 4500ms, 6000ms, 7500ms, 9000ms}));
  EXPECT_EQ(State(), "Device not found");
  EXPECT_FALSE(dlg->IsEnded());
  // A late ACK 0 still starts the transfer.
  Deliver(Ack(0));
  EXPECT_EQ(net.Data(1).size(), 1u);
}

TEST_F(TransferTest, FailedWriteRequestSendIsReportedAndKeepsTheAcceptance) {
  Open(1000);
  dlg->TypeText(kIdFwPassword, "abc");
  dlg->Click(kIdFwStart);
  Pending().upgradeAccepted.store(1);
  net.failAll = true;
  timers.Advance(2000ms);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "Write request send error");
  EXPECT_EQ(boxes.shown[0].caption, "Error");
  EXPECT_EQ(Pending().upgradeAccepted.load(), 1);
  EXPECT_EQ(State(), "Wait....");
  EXPECT_TRUE(dlg->IsTimerRunning(kWriteRequestTimer));
}

TEST_F(TransferTest, FailedDataSendIsReportedAndResentByTheTimer) {
  Open(1000);
  StartAccepted();
  net.failAll = true;
  Deliver(Ack(0));
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "Firmware upgrade failed.");
  net.failAll = false;
  timers.Advance(3000ms);
  EXPECT_EQ(net.Data(1).size(), 2u);
}

TEST_F(TransferTest, VanishedFileStopsTheTransferWithInvalidFirmwareFile) {
  Open(1000);
  StartAccepted();
  mem.files.clear();
  Deliver(Ack(0));
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "Invalid firmware file.");
  EXPECT_TRUE(net.sent.empty());
}

// Each block is read by an open of its own right after the one before it went
// out, so a change of the file shows from the block after the one in flight.
TEST_F(TransferTest, FileThatGrewBeyondTheBlockLimitIsNotSent) {
  Open(2000);
  StartAccepted();
  Deliver(Ack(0));
  mem.reportedSize = uint64_t{kMaxFirmwareSize} + 1;
  Deliver(Ack(1));
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(net.Data(2).size(), 1u);  // read before the file grew
  Deliver(Ack(2));
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, kFirmwareTooLargeText);
  EXPECT_EQ(net.Data(3).size(), 0u);
}

TEST_F(TransferTest, FileThatVanishedDuringTheUploadStopsItWithInvalidFirmwareFile) {
  Open(2000);
  StartAccepted();
  Deliver(Ack(0));
  mem.files.clear();
  Deliver(Ack(1));
  EXPECT_EQ(net.Data(2).size(), 1u);
  Deliver(Ack(2));
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "Invalid firmware file.");
  EXPECT_EQ(net.Data(3).size(), 0u);
  // The data timer resends block 2, reading the file again; once it is back, the
  // next acknowledgement carries on with block 3.
  mem.files[kPath] = Pattern(2000);
  timers.Advance(3000ms);
  const std::vector<uint8_t> image = Pattern(2000);
  auto payload = [](const std::vector<uint8_t>& packet) {
    return std::vector<uint8_t>(packet.begin() + 4, packet.end());
  };
  auto block = [&](size_t n) {
    return std::vector<uint8_t>(image.begin() + 512 * (n - 1), image.begin() + 512 * n);
  };
  const auto resent = net.Data(2);
  ASSERT_EQ(resent.size(), 2u);
  EXPECT_EQ(payload(resent[1].bytes), block(2));
  Deliver(Ack(2));
  const auto third = net.Data(3);
  ASSERT_EQ(third.size(), 1u);
  EXPECT_EQ(payload(third[0].bytes), block(3));
}

// The image replaced by other bytes or cut while it is sent: the switch would
// store one file's head and another's tail. The upload stops at the first block
// read from the changed file; the user sees why and the log keeps it.
TEST_F(TransferTest, FileChangedDuringTheUploadStopsItWithAFailure) {
  struct Case {
    const char* what;
    void (*change)(MemoryFiles& mem);
  } cases[] = {
      {"replaced by other bytes",
       [](MemoryFiles& m) {
         m.identity[kPath].inode = 99;
         m.files[kPath][1999] ^= 1;
       }},
      {"written in place with other bytes",
       [](MemoryFiles& m) {
         m.identity[kPath].modifiedNs = 5;
         m.files[kPath][0] ^= 1;
       }},
      {"cut", [](MemoryFiles& m) { m.files[kPath].resize(1400); }},
      {"grown", [](MemoryFiles& m) { m.files[kPath].resize(2600); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.shown.clear();
    net.sent.clear();
    mem.identity.clear();
    Open(2000);
    StartAccepted();
    Deliver(Ack(0));
    c.change(mem);
    Deliver(Ack(1));
    EXPECT_EQ(net.Data(2).size(), 1u);  // read ahead before the change
    Deliver(Ack(2));
    EXPECT_EQ(net.Data(3).size(), 0u);
    EXPECT_EQ(State(), kFirmwareChangedText);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, kFirmwareChangedText);
    EXPECT_NE(LogText().find(kFirmwareChangedText), std::string::npos);
    // Nothing is sent again: no resend, no final block.
    timers.Advance(20000ms);
    EXPECT_EQ(net.Data(2).size(), 1u);
    EXPECT_EQ(net.Data(3).size(), 0u);
    EXPECT_FALSE(Verification().Running());
    dlg->Click(kIdFwCancel);
  }
}

// The image deleted and written again during the upload (a stick taken out and
// put back): another file under the path. With the bytes the upload started on
// it goes on to the end; with others of the same length it stops.
TEST_F(TransferTest, AnImageWrittenAgainGoesOnOnlyWithTheSameBytes) {
  const std::string path = Folder() + "/img.hex";
  const std::vector<uint8_t> image = Pattern(2000);
  auto write = [&](std::vector<uint8_t> bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    ASSERT_EQ(std::fclose(f), 0);
  };
  struct Case {
    const char* what;
    size_t flipped;  // the byte that differs; image.size(): none
  } cases[] = {{"an equal copy", image.size()},
               {"other bytes in a block sent", 10},
               {"other bytes in a block to come", 1990}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.shown.clear();
    net.sent.clear();
    write(image);
    FirmwarePathKept() = path;
    dlg = std::make_unique<Firmware_Upgrade>(SwitchRecord(), false, ReadFirmwareBlock);
    timers.Watch(*dlg);
    dlg->Create();
    StartAccepted();
    Deliver(Ack(0));
    // The old file stays linked elsewhere, so the new one cannot reuse its inode.
    const std::string kept = path + ".kept";
    std::filesystem::rename(path, kept);
    std::vector<uint8_t> again = image;
    if (c.flipped < again.size()) again[c.flipped] ^= 1;
    write(again);
    for (uint16_t block = 1; block <= 4; ++block) Deliver(Ack(block));
    std::vector<uint8_t> sent;
    for (uint16_t block = 1; block <= 4; ++block)
      for (const auto& d : net.Data(block))
        sent.insert(sent.end(), d.bytes.begin() + 4, d.bytes.end());
    if (c.flipped == image.size()) {
      EXPECT_EQ(sent, image);
      EXPECT_TRUE(boxes.shown.empty());
      timers.Advance(5000ms);
      EXPECT_TRUE(dlg->IsEnded());
      EXPECT_TRUE(Verification().Running());
      timers.Advance(std::chrono::seconds(300));
    } else {
      EXPECT_EQ(net.Data(3).size(), 0u);
      EXPECT_EQ(State(), kFirmwareChangedText);
      ASSERT_EQ(boxes.shown.size(), 1u);
      EXPECT_EQ(boxes.shown[0].text, kFirmwareChangedText);
      dlg->Click(kIdFwCancel);
    }
    std::filesystem::remove(kept);
  }
}

// The image gone: every resend finds no file. Its box opens once at a time,
// however many resends come while it is open.
TEST_F(TransferTest, InvalidFileBoxesOpenOneAtATime) {
  Open(5000);
  StartAccepted();
  Deliver(Ack(0));
  mem.files.clear();
  Deliver(Ack(1));
  int open = 0, most = 0;
  bool waited = false;
  boxes.whileOpen = [&](const BoxRequest&) {
    most = std::max(most, ++open);
    // The resends of the next 20 s come while the first box is open.
    if (!waited) {
      waited = true;
      timers.Advance(20000ms);
    }
    --open;
  };
  Deliver(Ack(2));
  EXPECT_EQ(most, 1);
  ASSERT_GE(boxes.shown.size(), 1u);
  EXPECT_LE(boxes.shown.size(), 2u);
  for (const BoxRequest& b : boxes.shown) EXPECT_EQ(b.text, "Invalid firmware file.");
  EXPECT_EQ(State(), "Firmware upgrade failed, translate 1024/5000 bytes");
}

TEST_F(TransferTest, AckOfBlock65535BeforeTheFinalBlockEndsNothing) {
  Open(5000);
  StartAccepted();
  Deliver(Ack(0));
  Deliver(Ack(0xFFFF));
  timers.Advance(5000ms);
  EXPECT_FALSE(dlg->IsEnded());
  EXPECT_FALSE(Verification().Running());
}

// Each dialog's upload has a session of its own: a second dialog opened and
// finished meanwhile changes nothing of the first one's upload.
TEST_F(TransferTest, AnotherDialogsUploadLeavesThisOneAsItWas) {
  Open(5000);
  StartAccepted();
  Deliver(Ack(0));
  Deliver(Ack(1));
  Firmware_Upgrade other(SwitchRecord(), false, mem.Reader());
  timers.Watch(other);
  other.Create();
  EXPECT_EQ(other.Session().State().currentBlock, 0);
  other.Click(kIdFwCancel);
  EXPECT_EQ(dlg->Session().State().currentBlock, 2);
  EXPECT_EQ(dlg->Session().State().bytesSent, 1024u);
  // Its block in flight is sent again after the time-out, as before.
  timers.Advance(3000ms);
  EXPECT_EQ(net.Data(2).size(), 2u);
  EXPECT_FALSE(dlg->IsEnded());
}

TEST_F(TransferTest, CancelStopsTheTransferAndResetsTheCount) {
  Open(5000);
  StartAccepted();
  Deliver(Ack(0));
  dlg->Click(kIdFwCancel);
  EXPECT_TRUE(dlg->IsEnded());
  EXPECT_EQ(dlg->Session().State().bytesSent, 0u);
  EXPECT_TRUE(dlg->RunningTimers().empty());
  EXPECT_EQ(net.tftpWindow, nullptr);
}

}  // namespace
}  // namespace quorix::test
