// The upload on its own thread: blocks answered with no GUI loop work, what the
// window sees (texts paced by the test's clock, timers and boxes in order, the
// last text on a stop) and what goes back to the GUI thread.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <thread>

#include "firmware/transfer_thread.h"
#include "firmware_fixture.h"
#include "support/queued_gui_dispatcher.h"

namespace quorix::test {
namespace {

using namespace std::chrono_literals;

// Counts what the thread's receives took and when they came back empty.
class PipeTransport : public RecordingTransport {
 public:
  std::optional<Received> ReceiveWaiting(ReceiveKinds kinds, std::span<uint8_t> buffer,
                                         int waitMs) override {
    std::optional<Received> got = RecordingTransport::ReceiveWaiting(kinds, buffer, waitMs);
    std::lock_guard lock(countMutex_);
    if (got) {
      ++taken_;
      emptyAtTake_ = emptyReads_;
    } else {
      ++emptyReads_;
    }
    return got;
  }

  void Arrive(std::vector<uint8_t> datagram, uint32_t from = kSwitchIp) {
    {
      std::lock_guard lock(countMutex_);
      ++arrived_;
    }
    Queue(std::move(datagram), from);
  }
  // Until the thread has taken every datagram and looked for more, so what it
  // took is handled; false after 5 s.
  bool Settled() {
    for (int i = 0; i < 500; ++i) {
      {
        std::lock_guard lock(countMutex_);
        if (taken_ == arrived_ && emptyReads_ > emptyAtTake_) return true;
      }
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

 private:
  std::mutex countMutex_;
  int arrived_ = 0, taken_ = 0, emptyReads_ = 0, emptyAtTake_ = 0;
};

// The test's clock, read by the thread as well.
class SharedClock : public Clock {
 public:
  milliseconds Now() override { return milliseconds(ms_.load()); }
  std::tm LocalTime() override { return {}; }
  void SleepFor(milliseconds d) override { Advance(d); }
  void Advance(milliseconds d) { ms_ += d.count(); }

 private:
  std::atomic<int64_t> ms_{0};
};

// Runs what the thread posted once something is posted; the count, 0 after 5 s.
int RunPosted(QueuedGuiDispatcher& gui) {
  for (int i = 0; i < 500; ++i) {
    if (int ran = gui.RunPending()) return ran;
    std::this_thread::sleep_for(10ms);
  }
  return 0;
}

std::vector<uint8_t> ErrorPacket(uint16_t code, std::string_view text) {
  std::string bytes{'\0', '\5', static_cast<char>(code >> 8), static_cast<char>(code)};
  bytes.append(text);
  bytes.push_back('\0');
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// The window's calls as lines, each checked to come on the test's thread.
struct RecordingWindow : TransferWindow {
  CWnd* BoxOwner() override { return nullptr; }
  void ShowErrorBox(const std::string& text, const char* caption,
                    std::function<void()> answered) override {
    Note("box " + std::string(caption) + ": " + text);
    if (answered) answered();
  }
  void Outcome(const UploadOutcome& outcome) override {
    Note("outcome " + std::to_string(static_cast<int>(outcome.end)) + " " + outcome.reason);
  }
  void StartTimer(int id, int ms) override {
    Note("start " + std::to_string(id) + " " + std::to_string(ms));
  }
  void StopTimer(int id) override { Note("stop " + std::to_string(id)); }
  void ShowStatus(std::string_view text) override { Note("status " + std::string(text)); }
  void ShowProgress(int percent) override { Note("progress " + std::to_string(percent)); }
  void StartVerification() override { Note("verify"); }
  void CloseWindow() override { Note("close"); }

  std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(calls);
    return out;
  }
  void Note(std::string line) {
    EXPECT_EQ(std::this_thread::get_id(), gui) << line;
    calls.push_back(std::move(line));
  }
  std::thread::id gui = std::this_thread::get_id();
  std::vector<std::string> calls;
};

class TransferThreadTest : public FirmwareEnv {
 protected:
  static constexpr const char* kPath = "/fw/img.hex";
  static constexpr size_t kSize = 20 * 512 + 100;  // blocks 1 to 21

  TransferThreadTest() { mem.files[kPath] = Pattern(kSize); }
  ~TransferThreadTest() override { thread.Stop(); }

  // Write request and block 1 on the GUI thread, then the thread takes over.
  void StartOnTheThread(FirmwareReader reader) {
    transfer = std::make_unique<TftpTransfer>(state, target, thread, std::move(reader), &pipeNet);
    transfer->StartTransfer();
    transfer->OnDatagram(Ack(0), kSwitchIp);
    window.Take();
    thread.Start(*transfer, pipeNet, [this] { ++ended; });
  }
  void AckUpTo(uint16_t first, uint16_t last) {
    for (uint16_t b = first; b <= last; ++b) {
      pipeNet.Arrive(Ack(b));
      ASSERT_TRUE(pipeNet.Settled()) << "ack " << b;
    }
  }

  QueuedGuiDispatcher gui;
  SharedClock clock;
  PipeTransport pipeNet;
  MemoryFiles mem;
  TransferState state;
  UpgradeTarget target{kSwitchIp, kSwitchMask, kPath};
  RecordingWindow window;
  TransferThread thread{window, clock};
  std::unique_ptr<TftpTransfer> transfer;
  int ended = 0;  // times the thread said it ended by itself
};

TEST_F(TransferThreadTest, BlocksGoOutFromTheThreadAndTheWindowGetsTheLatestTextOncePerPeriod) {
  StartOnTheThread(mem.Reader());
  AckUpTo(1, 10);
  for (uint16_t b = 2; b <= 11; ++b) EXPECT_EQ(pipeNet.Data(b).size(), 1u) << "block " << b;
  // Ten blocks out within one period: no text yet.
  EXPECT_EQ(gui.RunPending(), 0);
  EXPECT_TRUE(window.calls.empty());

  clock.Advance(milliseconds(kTransferTextPeriodMs));
  ASSERT_EQ(RunPosted(gui), 1);
  EXPECT_EQ(window.Take(),
            (std::vector<std::string>{"status Upgrade...5632/10340 bytes", "progress 54"}));

  // The final block's text, then the final acknowledgement's wait at once.
  AckUpTo(11, 21);
  ASSERT_GE(RunPosted(gui), 1);
  // The outcome after the final wait began: the final block was acknowledged.
  EXPECT_EQ(window.Take(),
            (std::vector<std::string>{"status Complete...10340/10340 bytes", "progress 100",
                                      "start 11 5000", "outcome 0 "}));
  EXPECT_EQ(pipeNet.Data(21).size(), 1u);
  EXPECT_EQ(pipeNet.Data(21)[0].DataSize(), 100u);
  EXPECT_EQ(ended, 0);
  EXPECT_FALSE(thread.Stop().has_value());
}

TEST_F(TransferThreadTest, StopShowsTheTextsLeftAndCallsGoStraightToTheWindowAgain) {
  StartOnTheThread(mem.Reader());
  AckUpTo(1, 3);
  thread.Stop();
  EXPECT_EQ(window.Take(),
            (std::vector<std::string>{"status Upgrade...2048/10340 bytes", "progress 19"}));
  EXPECT_FALSE(thread.Running());
  transfer->OnDatagram(Ack(4), kSwitchIp);
  EXPECT_EQ(window.Take(),
            (std::vector<std::string>{"status Upgrade...2560/10340 bytes", "progress 24"}));
  EXPECT_EQ(gui.RunPending(), 0);
}

TEST_F(TransferThreadTest, BoxRaisedOnTheThreadComesAtOnceAfterTheTextsBeforeIt) {
  // The image cannot be read from block 4 on.
  FirmwareReader reader = mem.Reader();
  StartOnTheThread([reader](const std::string& path, uint64_t offset, std::span<uint8_t> out) {
    return offset >= 3 * 512 ? FirmwareBlockRead{} : reader(path, offset, out);
  });
  AckUpTo(1, 3);
  ASSERT_EQ(RunPosted(gui), 1);
  EXPECT_EQ(window.Take(),
            (std::vector<std::string>{"status Upgrade...1536/10340 bytes", "progress 14",
                                      "box Error: Invalid firmware file.",
                                      "outcome 3 Invalid firmware file."}));
  EXPECT_TRUE(pipeNet.Data(4).empty());
}

TEST_F(TransferThreadTest, ErrorFromTheSwitchGoesBackToTheGuiThreadAndFromAnyoneElseStays) {
  StartOnTheThread(mem.Reader());
  pipeNet.Arrive(ErrorPacket(1, "not me"), kSwitchIp + 1);
  AckUpTo(1, 1);
  EXPECT_EQ(pipeNet.Data(2).size(), 1u);
  EXPECT_EQ(gui.RunPending(), 0);

  const std::vector<uint8_t> error = ErrorPacket(3, "Disk full");
  pipeNet.Arrive(error);
  ASSERT_EQ(RunPosted(gui), 1);
  EXPECT_EQ(ended, 1);
  EXPECT_TRUE(window.calls.empty());
  // The GUI thread answers it with the thread ended: the box is the transfer's own.
  std::optional<TransferThread::HandedBack> left = thread.Stop();
  ASSERT_TRUE(left.has_value());
  EXPECT_EQ(left->datagram, error);
  EXPECT_EQ(left->source, kSwitchIp);
  EXPECT_EQ(window.Take(),
            (std::vector<std::string>{"status Upgrade...1024/10340 bytes", "progress 9"}));
  transfer->OnDatagram(left->datagram, left->source);
  EXPECT_EQ(window.Take(), (std::vector<std::string>{"stop 1", "outcome 1 Disk full",
                                                     "box Firmware upgrade failed: Disk full",
                                                     "status  ", "close"}));
}

// The dialog with the thread in use: after block 1 the blocks go out with no
// read notification at all, and the end of the upload is as without it.
class DialogOnTheThread : public FirmwareEnv {
 protected:
  static constexpr const char* kPath = "/fw/img.hex";

  // Start, the trigger accepted, acknowledgement 0 through the read
  // notification: block 1 goes out and the thread takes over.
  void StartUpload(size_t size) {
    UseTransferThread(true);
    mem.files[kPath] = Pattern(size);
    FirmwarePathKept() = kPath;
    dlg = std::make_unique<Firmware_Upgrade>(SwitchRecord(), false, mem.Reader());
    timers.Watch(*dlg);
    dlg->Create();
    dlg->TypeText(kIdFwPassword, "abc");
    dlg->Click(kIdFwStart);
    Pending().upgradeAccepted.store(1);
    timers.Advance(2000ms);
    pipeNet.Queue(Ack(0), kSwitchIp);
    dlg->SendMessage(kTftpMessage, 7, 1);
    ASSERT_EQ(pipeNet.Data(1).size(), 1u);
  }
  // Runs posted work until done() or 5 s have passed.
  void RunUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 500 && !done(); ++i) {
      gui.RunPending();
      std::this_thread::sleep_for(10ms);
    }
  }

  QueuedGuiDispatcher gui;
  PipeTransport pipeNet;
  MemoryFiles mem;
  std::unique_ptr<Firmware_Upgrade> dlg;
};

TEST_F(DialogOnTheThread, UploadRunsOnTheThreadAndEndsAsWithout) {
  StartUpload(3 * 512 + 7);
  for (uint16_t b = 1; b <= 4; ++b) {
    pipeNet.Arrive(Ack(b));
    ASSERT_TRUE(pipeNet.Settled()) << "ack " << b;
  }
  for (uint16_t b = 2; b <= 4; ++b) EXPECT_EQ(pipeNet.Data(b).size(), 1u) << "block " << b;
  RunUntil([&] { return dlg->GetDlgItemText(kIdFwState) == "Complete...1543/1543 bytes"; });
  EXPECT_EQ(dlg->GetDlgItemText(kIdFwState), "Complete...1543/1543 bytes");
  EXPECT_EQ(dlg->GetDlgItemText(kIdFwProgress), "100");

  timers.Advance(4900ms);
  gui.RunPending();
  EXPECT_FALSE(dlg->IsEnded());
  timers.Advance(100ms);
  gui.RunPending();
  EXPECT_TRUE(dlg->IsEnded());
  EXPECT_TRUE(Verification().Running());
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(dlg->Session().State().bytesSent, 0u);
}

TEST_F(DialogOnTheThread, ErrorFromTheSwitchIsLoggedBoxedAndClosesTheDialog) {
  StartUpload(10 * 512);
  pipeNet.Arrive(Ack(1));
  ASSERT_TRUE(pipeNet.Settled());
  pipeNet.Arrive(ErrorPacket(3, "Disk full"));
  RunUntil([&] { return !boxes.shown.empty(); });
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "Disk full");
  EXPECT_EQ(boxes.shown[0].caption, "Firmware upgrade failed");
  EXPECT_TRUE(dlg->IsEnded());
  EXPECT_NE(LogText().find("Disk full"), std::string::npos);
  EXPECT_TRUE(pipeNet.Data(3).empty());
}

}  // namespace
}  // namespace quorix::test
