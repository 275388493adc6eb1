/*
 * Takes the place of the process's transport for its lifetime and turns sends into records and
 * receives into pops from per-socket queues. The four datagram sends meet in Note, while Queue
 * feeds both Receive and ReceiveWaiting. The mutex covers sent and queued, which a worker thread
 * may share with the test; igmpReports, asked and the window pointers are touched without it.
 */
#include "support/recording_transport.h"

#include <algorithm>

#include "net/event_slots.h"

namespace quorix::test {

RecordingTransport::RecordingTransport() : previous_(SetNetwork(this)) {}

RecordingTransport::~RecordingTransport() {
  SetNetwork(previous_);
}

int RecordingTransport::Note(SendKind kind, uint32_t ip, std::span<const uint8_t> d, uint16_t port,
                             uint32_t mask) {
  std::lock_guard lock(mutex);
  sent.push_back(
      {kind, ip, port, mask, {d.begin(), d.end()}, clock ? *clock : std::chrono::milliseconds(0)});
  // The send is already recorded here, so a test sees failed attempts too. TFTP has no flag of its
  // own and fails through failAll alone.
  if (failAll) return -1;
  if ((kind == SendKind::Unicast && failUnicast) ||
      (kind == SendKind::Broadcast && failBroadcast) ||
      (kind == SendKind::Multicast && failMulticast)) {
    return -1;
  }
  return 0;
}

int RecordingTransport::SendUnicast(uint32_t ip, std::span<const uint8_t> d) {
  return Note(SendKind::Unicast, ip, d, 0, 0);
}

int RecordingTransport::SendBroadcast(std::span<const uint8_t> d) {
  return Note(SendKind::Broadcast, 0, d, 0, 0);
}

int RecordingTransport::SendMulticast(std::span<const uint8_t> d) {
  return Note(SendKind::Multicast, 0, d, 0, 0);
}

int RecordingTransport::SendTftp(uint32_t ip, std::span<const uint8_t> d, uint16_t port,
                                 uint32_t mask) {
  return Note(SendKind::Tftp, ip, d, port, mask);
}

void RecordingTransport::SendIgmpReport(std::span<const uint8_t> report) {
  igmpReports.emplace_back(report.begin(), report.end());
}

int RecordingTransport::AttachTftpWindow(CDialog* window) {
  tftpWindow = window;
  ++tftpAttaches;
  return 1;
}

void RecordingTransport::ForgetWindow(CDialog* window) {
  if (tftpWindow == window) tftpWindow = nullptr;
  if (notifyWindow == window) notifyWindow = nullptr;
}

int RecordingTransport::SocketForMessage(int message) const {
  // The interface makes the lookup const, yet the question has to be noted, hence the cast.
  const_cast<RecordingTransport*>(this)->asked.push_back(message);
  auto it = socketForMessage.find(message);
  if (it != socketForMessage.end()) return it->second;
  return IsTftpMessage(message) ? kTftpSocket : kInvalidSocket;
}

ssize_t RecordingTransport::Receive(int socket, std::span<uint8_t> buffer, SourceAddress& source) {
  std::lock_guard lock(mutex);
  auto it = queued.find(socket);
  // An empty queue gives -1 at once and leaves source untouched.
  if (it == queued.end() || it->second.empty()) return -1;
  QueuedDatagram d = std::move(it->second.front());
  it->second.pop_front();
  size_t n = std::min(buffer.size(), d.bytes.size());
  std::copy_n(d.bytes.begin(), n, buffer.begin());
  source.ipHostOrder = d.source;
  source.port = 0;
  return static_cast<ssize_t>(n);
}

std::optional<Received> RecordingTransport::ReceiveWaiting(ReceiveKinds kinds,
                                                           std::span<uint8_t> buffer, int waitMs) {
  std::unique_lock lock(mutex);
  auto wanted = [kinds](int socket) {
    const bool tftp = socket == kTftpSocket;
    // For kinds Tftp, socket 90 gives true == true and passes, while socket 7 gives false == true
    // and is skipped.
    return kinds == ReceiveKinds::Both || tftp == (kinds == ReceiveKinds::Tftp);
  };
  std::optional<Received> got;
  auto take = [&] {
    for (auto& [socket, datagrams] : queued) {
      if (datagrams.empty() || !wanted(socket)) continue;
      QueuedDatagram d = std::move(datagrams.front());
      datagrams.pop_front();
      Received r;
      r.length = std::min(buffer.size(), d.bytes.size());
      std::copy_n(d.bytes.begin(), r.length, buffer.begin());
      r.kind = socket == kTftpSocket ? SocketKind::Tftp : SocketKind::Management;
      r.source.ipHostOrder = d.source;
      got = r;
      return true;
    }
    return false;
  };
  // take is the wait's predicate: it runs under the lock, first before any waiting, and pops the
  // datagram in the step that finds it. A wait of 0 therefore still delivers what is queued, and
  // after a timeout got stays empty.
  queuedChanged.wait_for(lock, std::chrono::milliseconds(waitMs), take);
  return got;
}

void RecordingTransport::Queue(std::vector<uint8_t> bytes, uint32_t source, int socket) {
  {
    std::lock_guard lock(mutex);
    queued[socket].push_back({std::move(bytes), source});
  }
  // Notified after the lock is released, so a woken receiver need not block on it.
  queuedChanged.notify_all();
}

std::vector<Sent> RecordingTransport::Taken() const {
  std::lock_guard lock(mutex);
  return sent;
}

std::vector<Sent> RecordingTransport::Of(SendKind kind) const {
  std::vector<Sent> out;
  // Taken returns a copy, so the loop runs without the lock.
  for (const Sent& s : Taken())
    if (s.kind == kind) out.push_back(s);
  return out;
}

std::vector<Sent> RecordingTransport::Data(uint16_t block) const {
  std::vector<Sent> out;
  for (const Sent& s : Of(SendKind::Tftp))
    if (s.Opcode() == 3 && s.Block() == block) out.push_back(s);
  return out;
}

}  // namespace quorix::test
