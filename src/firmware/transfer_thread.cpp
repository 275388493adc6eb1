/*
 * Runs a TFTP upload's receive loop on a worker thread and carries the window calls it causes back
 * to the GUI thread. Run receives a datagram and HandOver gives it to the transfer under mutex_;
 * the transfer's window calls then land in Queue, which needs that mutex held. PostDrainLocked
 * schedules Drain on the GUI thread, which moves the calls to applying_ and lets Apply make them
 * with the mutex released. A run lasts from Start to Stop or Abandon; outside it the window
 * methods call straight through.
 */
#include "firmware/transfer_thread.h"

#include <algorithm>
#include <array>
#include <utility>

#include "firmware/tftp_packets.h"
#include "net/transport.h"
#include "platform/wnd.h"

namespace quorix {
namespace {

// A datagram shorter than two bytes gives 0, which is no TFTP opcode, so it is never taken for an
// ERROR. The high byte comes first: 00 05 gives 5.
uint16_t Opcode(std::span<const uint8_t> datagram) {
  return datagram.size() >= 2 ? static_cast<uint16_t>(datagram[0] << 8 | datagram[1]) : 0;
}

}  // namespace

TransferThread::TransferThread(TransferWindow& window, Clock& clock)
    : window_(window), clock_(clock) {}

TransferThread::~TransferThread() {
  Abandon();
}

void TransferThread::Start(TftpTransfer& transfer, Transport& net, Ended ended) {
  // running_ stays true after the thread has ended by itself, so Stop or Abandon has to come
  // before the next Start, which otherwise changes nothing.
  if (running_) return;
  transfer_ = &transfer;
  net_ = &net;
  stopping_.store(false);
  ended_ = std::move(ended);
  handedBack_.reset();
  {
    std::lock_guard lock(mutex_);
    running_ = true;
    lastDrain_ = clock_.Now();
  }
  // The relay leaves the TFTP sockets to this thread while it runs.
  OwnTftpReaders().fetch_add(1);
  // Created last, so that transfer_, net_ and ended_, which the thread reads, are set before it
  // exists.
  thread_ = std::thread([this] { Run(); });
}

std::optional<TransferThread::HandedBack> TransferThread::Stop() {
  if (!running_) return std::nullopt;
  EndThread();
  // Work this run posted and that has not run yet is done or void now.
  alive_ = std::make_shared<char>();
  // A drain already posted is void now, so what is still queued is applied here, before Stop
  // returns.
  Drain();
  return std::exchange(handedBack_, std::nullopt);
}

void TransferThread::Abandon() {
  if (!running_) return;
  EndThread();
  alive_ = std::make_shared<char>();
  queued_.clear();
  firstText_ = 0;
  applying_.clear();
  handedBack_.reset();
}

// Must be called without mutex_ held: the thread may be waiting for it, and the join would then
// never return.
void TransferThread::EndThread() {
  // The thread sees the flag when its receive's wait ends (kReceiveWaitMs).
  stopping_.store(true);
  if (thread_.joinable()) {
    thread_.join();
    OwnTftpReaders().fetch_sub(1);
  }
  std::lock_guard lock(mutex_);
  // Cleared only after the join, so calls the thread causes up to its end are still queued and not
  // made on the window from the wrong thread.
  running_ = false;
}

// Gives a lock that owns nothing while stopped. mutex_ is not recursive, so the holder must not
// call Stop, Abandon or Hold again.
std::unique_lock<std::mutex> TransferThread::Hold() {
  if (!running_) return {};
  return std::unique_lock(mutex_);
}

void TransferThread::Run() {
  std::array<uint8_t, kTftpBufferSize> buffer;
  while (!stopping_.load()) {
    // The next acknowledgement is awaited in the receive itself: one system
    // call a block while they come by one socket.
    const std::optional<Received> got =
        net_->ReceiveWaiting(ReceiveKinds::Tftp, buffer, kReceiveWaitMs);
    if (got && !HandOver(std::span(buffer).first(got->length), got->source.ipHostOrder)) return;
    const std::chrono::milliseconds now = clock_.Now();
    std::lock_guard lock(mutex_);
    // Texts queued before their period was up have no drain posted. Without this check the last
    // one before a pause would wait for the next call.
    if (!queued_.empty() && !drainPosted_ && DueLocked(now)) PostDrainLocked(now);
  }
}

bool TransferThread::HandOver(std::span<const uint8_t> datagram, uint32_t source) {
  {
    std::lock_guard lock(mutex_);
    // Its box is answered on the GUI thread; an ERROR from anyone else changes
    // nothing and stays here.
    if (Opcode(datagram) != kTftpError || source != transfer_->TargetAddress()) {
      transfer_->OnDatagram(datagram, source);
      return true;
    }
  }
  EndLater(datagram, source);
  return false;
}

void TransferThread::EndLater(std::span<const uint8_t> datagram, uint32_t source) {
  // Written without the mutex: Stop reads it only after joining the thread, which puts the write
  // first.
  if (!datagram.empty()) handedBack_ = HandedBack{{datagram.begin(), datagram.end()}, source};
  PostToGui([this, alive = std::weak_ptr(alive_)] {
    if (alive.expired()) return;
    // The call may start a new run, which replaces ended_.
    const Ended ended = ended_;
    ended();
  });
}

// Only texts from firstText_ on are replaced, so a text never overtakes a timer, box or other
// call. With Status A, StartTimer and Status B queued, firstText_ is 2: a new Status C overwrites
// B and leaves A ahead of the timer.
void TransferThread::Queue(Call::Kind kind, int first, int second, std::string_view text,
                           const char* caption, const char* format,
                           std::function<void()> answered) {
  const bool isText = kind == Call::Kind::Status || kind == Call::Kind::Progress;
  bool replaced = false;
  for (size_t i = firstText_; isText && i < queued_.size(); ++i) {
    if (queued_[i].kind != kind) continue;
    // Assigned in place: a text set for every block allocates nothing.
    queued_[i].first = first;
    queued_[i].second = second;
    // Replaced together with the text, as Apply chooses between ShowTransferText and ShowStatus by
    // whether format is null.
    queued_[i].format = format;
    queued_[i].text.assign(text);
    replaced = true;
    break;
  }
  if (!replaced) {
    queued_.push_back(
        Call{kind, first, second, std::string(text), caption, format, std::move(answered)});
    if (!isText) firstText_ = queued_.size();
  }
  // The drain already posted takes everything queued by the time it runs.
  if (drainPosted_) return;
  // Texts wait for their period (the thread's poll posts them when due).
  const std::chrono::milliseconds now = clock_.Now();
  if (!isText || DueLocked(now)) PostDrainLocked(now);
}

bool TransferThread::DueLocked(std::chrono::milliseconds now) const {
  // Measured from when the last drain was posted, not when it ran: after one posted at 1000 ms,
  // texts are due from 1040 ms.
  return now - lastDrain_ >= std::chrono::milliseconds(kTransferTextPeriodMs);
}

void TransferThread::PostDrainLocked(std::chrono::milliseconds now) {
  drainPosted_ = true;
  lastDrain_ = now;
  // mutex_ is held here and Drain locks it, so the work has to run later and not inside this call.
  PostToGui([this, alive = std::weak_ptr(alive_)] {
    if (!alive.expired()) Drain();
  });
}

void TransferThread::Drain() {
  {
    std::lock_guard lock(mutex_);
    // Cleared under the same lock that empties queued_, so a call queued afterwards can post a
    // drain of its own.
    drainPosted_ = false;
    for (Call& call : queued_) applying_.push_back(std::move(call));
    queued_.clear();
    firstText_ = 0;
  }
  // A box's loop may drain again: it takes the calls from the front as well,
  // so they stay in order.
  while (!applying_.empty()) {
    // Moved out and popped before it is applied, since a nested drain may pop the deque while
    // Apply still uses the call.
    Call call = std::move(applying_.front());
    applying_.pop_front();
    Apply(call);
  }
}

void TransferThread::Apply(const Call& call) {
  switch (call.kind) {
    case Call::Kind::Status:
      if (call.format) {
        window_.ShowTransferText(call.format, static_cast<uint32_t>(call.first),
                                 static_cast<uint32_t>(call.second));
      } else {
        window_.ShowStatus(call.text);
      }
      break;
    case Call::Kind::Progress:
      window_.ShowProgress(call.first);
      break;
    case Call::Kind::StartTimer:
      window_.StartTimer(call.first, call.second);
      break;
    case Call::Kind::StopTimer:
      window_.StopTimer(call.first);
      break;
    case Call::Kind::Box:
      window_.ShowErrorBox(call.text, call.caption, call.answered);
      break;
    case Call::Kind::Outcome:
      window_.Outcome({static_cast<UploadEnd>(call.first), call.text});
      break;
    case Call::Kind::Verification:
      window_.StartVerification();
      break;
    case Call::Kind::Close:
      window_.CloseWindow();
      break;
  }
}

// This and the other overrides read running_ without locking: it is set before the thread starts
// and cleared after its join, so the thread sees it true throughout.
void TransferThread::ShowErrorBox(const std::string& text, const char* caption,
                                  std::function<void()> answered) {
  if (!running_) return window_.ShowErrorBox(text, caption, std::move(answered));
  Queue(Call::Kind::Box, 0, 0, text, caption, nullptr, std::move(answered));
}

void TransferThread::Outcome(const UploadOutcome& outcome) {
  if (!running_) return window_.Outcome(outcome);
  Queue(Call::Kind::Outcome, static_cast<int>(outcome.end), 0, outcome.reason);
}

void TransferThread::StartTimer(int timerId, int periodMs) {
  if (!running_) return window_.StartTimer(timerId, periodMs);
  Queue(Call::Kind::StartTimer, timerId, periodMs);
}

void TransferThread::StopTimer(int timerId) {
  if (!running_) return window_.StopTimer(timerId);
  Queue(Call::Kind::StopTimer, timerId);
}

void TransferThread::ShowStatus(std::string_view text) {
  if (!running_) return window_.ShowStatus(text);
  Queue(Call::Kind::Status, 0, 0, text);
}

void TransferThread::ShowTransferText(const char* format, uint32_t sent, uint32_t size) {
  if (!running_) return window_.ShowTransferText(format, sent, size);
  // Formatting is left to Apply, so a text replaced before its drain costs none. Sizes up to
  // kMaxFirmwareSize fit an int, so the casts lose nothing.
  Queue(Call::Kind::Status, static_cast<int>(sent), static_cast<int>(size), {}, "", format);
}

void TransferThread::ShowProgress(int percent) {
  if (!running_) return window_.ShowProgress(percent);
  Queue(Call::Kind::Progress, percent);
}

void TransferThread::StartVerification() {
  if (!running_) return window_.StartVerification();
  Queue(Call::Kind::Verification);
}

void TransferThread::CloseWindow() {
  if (!running_) return window_.CloseWindow();
  Queue(Call::Kind::Close);
}

}  // namespace quorix
