#include "firmware/transfer_thread.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>

#include "firmware/tftp_packets.h"
#include "net/transport.h"
#include "platform/message_box.h"
#include "platform/wnd.h"

namespace quorix {
namespace {

uint16_t Opcode(std::span<const uint8_t> datagram) {
  return datagram.size() >= 2 ? static_cast<uint16_t>(datagram[0] << 8 | datagram[1]) : 0;
}

}  // namespace

TransferThread::TransferThread(TransferWindow& window, Clock& clock)
    : window_(window), clock_(clock) {}

TransferThread::~TransferThread() {
  Abandon();
}

bool TransferThread::Start(TftpTransfer& transfer, Transport& net, Ended ended) {
  if (running_) return true;
  const std::vector<int> sockets = net.ReceiveSockets(SocketKind::Tftp);
  if (sockets.empty()) return false;
  // Its own descriptors of the same sockets: one the network layer closes stays
  // open here, so a number given to another file is never read.
  for (int socket : sockets) {
    const int own = fcntl(socket, F_DUPFD_CLOEXEC, 0);
    struct stat st {};
    if (own < 0 || fstat(own, &st) != 0) {
      if (own >= 0) close(own);
      CloseOwnSockets();
      return false;
    }
    ownSockets_.push_back(own);
    socketIds_.push_back(static_cast<uint64_t>(st.st_ino));
  }
  wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_ < 0) {
    CloseOwnSockets();
    return false;
  }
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
  thread_ = std::thread([this] { Run(); });
  return true;
}

std::optional<TransferThread::HandedBack> TransferThread::Stop() {
  if (!running_) return std::nullopt;
  EndThread();
  // Work this run posted and that has not run yet is done or void now.
  alive_ = std::make_shared<char>();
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

void TransferThread::EndThread() {
  if (thread_.joinable()) {
    // A waiting receive sees the flag when its wait ends; a poll, the event.
    stopping_.store(true);
    uint64_t one = 1;
    ssize_t ignored = write(wake_, &one, sizeof one);
    (void)ignored;
    thread_.join();
    OwnTftpReaders().fetch_sub(1);
  }
  close(wake_);
  wake_ = -1;
  CloseOwnSockets();
  std::lock_guard lock(mutex_);
  running_ = false;
}

void TransferThread::CloseOwnSockets() {
  for (int own : ownSockets_) close(own);
  ownSockets_.clear();
  socketIds_.clear();
}

bool TransferThread::SocketsChanged() const {
  const std::vector<int> now = net_->ReceiveSockets(SocketKind::Tftp);
  if (now.size() != socketIds_.size()) return true;
  for (size_t i = 0; i < now.size(); ++i) {
    struct stat st {};
    if (fstat(now[i], &st) != 0 || static_cast<uint64_t>(st.st_ino) != socketIds_[i]) return true;
  }
  return false;
}

std::unique_lock<std::mutex> TransferThread::Hold() {
  if (!running_) return {};
  return std::unique_lock(mutex_);
}

void TransferThread::Run() {
  std::vector<pollfd> fds(1, pollfd{wake_, POLLIN, 0});
  for (int socket : ownSockets_) fds.push_back(pollfd{socket, POLLIN, 0});
  std::chrono::milliseconds checked = clock_.Now();
  // The socket the last datagram came by: the next acknowledgement is awaited
  // there alone, in the receive itself (one system call a block). Any other
  // socket is looked at once that wait comes back empty.
  int waitOn = -1;
  for (;;) {
    if (stopping_.load()) return;
    if (waitOn >= 0) {
      const Read read = ReadOne(waitOn, true);
      if (read == Read::End) return;
      if (read == Read::Nothing) waitOn = -1;
    } else {
      const int n = ::poll(fds.data(), fds.size(), WaitMs());
      if (n < 0 && errno != EINTR) return EndLater({}, 0);
      if (n > 0 && fds[0].revents != 0) return;
      for (size_t i = 1; n > 0 && i < fds.size(); ++i) {
        if ((fds[i].revents & POLLNVAL) != 0) return EndLater({}, 0);
        if ((fds[i].revents & POLLERR) != 0) {
          // A pending error (an ICMP message) is read and cleared, not waited on.
          int error = 0;
          socklen_t length = sizeof error;
          getsockopt(fds[i].fd, SOL_SOCKET, SO_ERROR, &error, &length);
        }
        if ((fds[i].revents & POLLIN) == 0) continue;
        const Read read = ReadOne(fds[i].fd, false);
        if (read == Read::End) return;
        if (read == Read::Datagram) waitOn = fds[i].fd;
      }
    }
    const std::chrono::milliseconds now = clock_.Now();
    {
      std::lock_guard lock(mutex_);
      if (!queued_.empty() && !drainPosted_ && DueLocked(now)) PostDrainLocked(now);
    }
    if (now - checked >= std::chrono::milliseconds(kTransferSocketCheckMs)) {
      checked = now;
      if (SocketsChanged()) return EndLater({}, 0);
    }
  }
}

TransferThread::Read TransferThread::ReadOne(int socket, bool wait) {
  std::array<uint8_t, kTftpBufferSize> buffer;
  SourceAddress source;
  const ssize_t n =
      wait ? net_->ReceiveWaiting(socket, buffer, source) : net_->Receive(socket, buffer, source);
  if (n < 0) return Read::Nothing;
  const std::span<const uint8_t> datagram =
      std::span(buffer).first(std::min(static_cast<size_t>(n), buffer.size()));
  {
    std::lock_guard lock(mutex_);
    // Its box is answered on the GUI thread; an ERROR from anyone else changes
    // nothing and stays here.
    if (Opcode(datagram) != kTftpError || source.ipHostOrder != transfer_->TargetAddress()) {
      transfer_->OnDatagram(datagram, source.ipHostOrder);
      return Read::Datagram;
    }
  }
  EndLater(datagram, source.ipHostOrder);
  return Read::End;
}

void TransferThread::EndLater(std::span<const uint8_t> datagram, uint32_t source) {
  if (!datagram.empty()) handedBack_ = HandedBack{{datagram.begin(), datagram.end()}, source};
  PostToGui([this, alive = std::weak_ptr(alive_)] {
    if (alive.expired()) return;
    // The call may start a new run, which replaces ended_.
    const Ended ended = ended_;
    ended();
  });
}

int TransferThread::WaitMs() {
  std::lock_guard lock(mutex_);
  if (queued_.empty() || drainPosted_) return kTransferSocketCheckMs;
  const auto due = lastDrain_ + std::chrono::milliseconds(kTransferTextPeriodMs) - clock_.Now();
  return static_cast<int>(std::clamp<int64_t>(due.count(), 0, kTransferTextPeriodMs));
}

void TransferThread::Queue(Call::Kind kind, int first, int second, std::string_view text,
                           const char* caption, const char* format) {
  const bool isText = kind == Call::Kind::Status || kind == Call::Kind::Progress;
  bool replaced = false;
  for (size_t i = firstText_; isText && i < queued_.size(); ++i) {
    if (queued_[i].kind != kind) continue;
    // Assigned in place: a text set for every block allocates nothing.
    queued_[i].first = first;
    queued_[i].second = second;
    queued_[i].format = format;
    queued_[i].text.assign(text);
    replaced = true;
    break;
  }
  if (!replaced) {
    queued_.push_back(Call{kind, first, second, std::string(text), caption, format});
    if (!isText) firstText_ = queued_.size();
  }
  if (drainPosted_) return;
  // Texts wait for their period (the thread's poll posts them when due).
  const std::chrono::milliseconds now = clock_.Now();
  if (!isText || DueLocked(now)) PostDrainLocked(now);
}

bool TransferThread::DueLocked(std::chrono::milliseconds now) const {
  return now - lastDrain_ >= std::chrono::milliseconds(kTransferTextPeriodMs);
}

void TransferThread::PostDrainLocked(std::chrono::milliseconds now) {
  drainPosted_ = true;
  lastDrain_ = now;
  PostToGui([this, alive = std::weak_ptr(alive_)] {
    if (!alive.expired()) Drain();
  });
}

void TransferThread::Drain() {
  {
    std::lock_guard lock(mutex_);
    drainPosted_ = false;
    for (Call& call : queued_) applying_.push_back(std::move(call));
    queued_.clear();
    firstText_ = 0;
  }
  // A box's loop may drain again: it takes the calls from the front as well,
  // so they stay in order.
  while (!applying_.empty()) {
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
      window_.ShowErrorBox(call.text, call.caption);
      break;
    case Call::Kind::Verification:
      window_.StartVerification();
      break;
    case Call::Kind::Close:
      window_.CloseWindow();
      break;
  }
}

int TransferThread::ShowErrorBox(const std::string& text, const char* caption) {
  if (!running_) return window_.ShowErrorBox(text, caption);
  // Nobody waits on the answer of a box raised while blocks go out.
  Queue(Call::Kind::Box, 0, 0, text, caption);
  return kIdOk;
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
