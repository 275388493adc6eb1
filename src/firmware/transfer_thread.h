// The upload's data path on a thread of its own. While a block is in flight the
// thread waits on the TFTP sockets through the transport and hands each
// datagram to the transfer, which answers an acknowledgement with the next block at once: no
// trip through the GUI loop per block. What the transfer asks of its window
// meanwhile reaches the GUI thread in order, the state text and progress at
// most 25 times a second (the latest one always), everything else at once. An
// ERROR from the switch goes back to the GUI thread with the thread ended, as
// the answer to its box decides what follows.
//
// Needs a GUI dispatcher that queues (the skin's loop, the lab's queue): work
// posted from inside a held transfer must not run where it was posted.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "firmware/tftp_transfer.h"
#include "platform/clock.h"
#include "platform/process_state.h"

namespace quorix {

class Transport;

// The longest the window waits for the state text while blocks go out.
inline constexpr int kTransferTextPeriodMs = 40;

class TransferThread : public TransferWindow {
 public:
  // window: the dialog's own; it is called on the GUI thread only.
  explicit TransferThread(TransferWindow& window, Clock& clock = SystemClock());
  ~TransferThread() override;
  TransferThread(const TransferThread&) = delete;
  TransferThread& operator=(const TransferThread&) = delete;

  // Runs on the GUI thread once the thread has ended by itself (an ERROR from
  // the switch); Stop is still to be called.
  using Ended = std::function<void()>;
  // The datagram the thread ended on, for the GUI thread to answer.
  struct HandedBack {
    std::vector<uint8_t> datagram;
    uint32_t source = 0;
  };

  // GUI thread. Reads the TFTP sockets of net for transfer from now on. The
  // caller holds nothing of the transfer.
  void Start(TftpTransfer& transfer, Transport& net, Ended ended);
  // GUI thread: ends the thread and applies what it left for the window; calls
  // go straight to the window again. Returns the datagram it ended on, if any.
  std::optional<HandedBack> Stop();
  // GUI thread: ends the thread and drops what it left (the window goes away).
  void Abandon();
  bool Running() const { return running_; }
  // For a call into the transfer from the GUI thread: holds the transfer while
  // the thread runs (nothing while it does not).
  std::unique_lock<std::mutex> Hold();

  // TransferWindow: straight to the window while stopped, queued while running
  // (the caller then holds the transfer).
  CWnd* BoxOwner() override { return window_.BoxOwner(); }
  void ShowErrorBox(const std::string& text, const char* caption,
                    std::function<void()> answered = {}) override;
  void StartTimer(int timerId, int periodMs) override;
  void StopTimer(int timerId) override;
  void ShowStatus(std::string_view text) override;
  void ShowTransferText(const char* format, uint32_t sent, uint32_t size) override;
  void ShowProgress(int percent) override;
  void StartVerification() override;
  void CloseWindow() override;
  void Outcome(const UploadOutcome& outcome) override;

 private:
  struct Call {
    enum class Kind { Status, Progress, StartTimer, StopTimer, Box, Verification, Close, Outcome };
    Kind kind;
    int first = 0;   // timer id, percent, bytes sent or the outcome's UploadEnd
    int second = 0;  // period or the file's size
    std::string text;
    const char* caption = "";
    // A block's state text, formatted when applied (first and second: its numbers).
    const char* format = nullptr;
    std::function<void()> answered;  // a box's
  };

  void EndThread();
  void Run();
  // Thread: hands a datagram to the transfer; false when it goes back to the
  // GUI thread instead (the thread ends).
  bool HandOver(std::span<const uint8_t> datagram, uint32_t source);
  // Thread, as its last step: keeps datagram for Stop and tells the GUI thread.
  void EndLater(std::span<const uint8_t> datagram, uint32_t source);
  // Queues a call (mutex held); a text replaces a waiting text of its kind.
  void Queue(Call::Kind kind, int first = 0, int second = 0, std::string_view text = {},
             const char* caption = "", const char* format = nullptr,
             std::function<void()> answered = {});
  bool DueLocked(std::chrono::milliseconds now) const;
  void PostDrainLocked(std::chrono::milliseconds now);
  // GUI thread: applies the queued calls in order (also from a box's loop).
  void Drain();
  void Apply(const Call& call);

  TransferWindow& window_;
  Clock& clock_;
  TftpTransfer* transfer_ = nullptr;
  Transport* net_ = nullptr;
  Ended ended_;
  std::optional<HandedBack> handedBack_;  // written by the thread before it ends
  std::atomic<bool> stopping_{false};
  std::thread thread_;

  std::mutex mutex_;
  bool running_ = false;  // written by the GUI thread, under mutex_
  std::vector<Call> queued_;
  size_t firstText_ = 0;  // queued_ from here holds texts only
  bool drainPosted_ = false;
  std::chrono::milliseconds lastDrain_{0};

  std::deque<Call> applying_;  // GUI thread
  // Posted work runs only while this lives; each Stop makes a new one.
  std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace quorix
