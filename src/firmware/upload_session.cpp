#include "firmware/upload_session.h"

#include <algorithm>
#include <array>

#include "firmware/process_state.h"
#include "firmware/tftp_packets.h"
#include "net/transport.h"

namespace quorix {

UploadSession::UploadSession(TransferWindow& window, UpgradeTarget target, FirmwareReader reader,
                             Transport* transport)
    : target_(std::move(target)),
      thread_(window),
      transfer_(state_, target_, thread_, std::move(reader), transport),
      transport_(transport) {
  ResetTransferState(state_);
}

UploadSession::~UploadSession() {
  thread_.Abandon();
  if (TftpSession() == this) TftpSession() = nullptr;
}

template <class F>
void UploadSession::Call(F call) {
  {
    auto hold = thread_.Hold();
    call();
  }
  StartThreadIfInFlight();
}

void UploadSession::SetFirmwarePath(const std::string& path) {
  // The thread reads the path for every block.
  Call([&] { target_.firmwarePath = path; });
}

void UploadSession::ResetState() {
  Call([&] { ResetTransferState(state_); });
}

int UploadSession::Start() {
  // A new upload starts on the GUI thread, as the first one did.
  StopThread();
  int result = 0;
  Call([&] { result = transfer_.StartTransfer(); });
  return result;
}

void UploadSession::OnDatagram(std::span<const uint8_t> datagram, uint32_t sourceHostOrder) {
  Call([&] { transfer_.OnDatagram(datagram, sourceHostOrder); });
}

void UploadSession::OnTimer(int timerId) {
  Call([&] { transfer_.OnTransferTimer(timerId); });
}

void UploadSession::ForgetBytesSent() {
  StopThread();
  state_.bytesSent = 0;
}

void UploadSession::TakeTftp(CDialog& window) {
  // One reader of the TFTP sockets at a time: a thread that reads them stops.
  if (UploadSession* previous = TftpSession()) {
    previous->StopThread();
    previous->tftpWindow_ = nullptr;
  }
  TftpSession() = this;
  tftpWindow_ = &window;
  Network().AttachTftpWindow(&window);
}

void UploadSession::ReleaseTftp() {
  // What the thread left is applied; an ERROR it ended on is moot once the
  // window goes.
  thread_.Stop();
  if (TftpSession() == this) TftpSession() = nullptr;
  tftpWindow_ = nullptr;
}

void UploadSession::OnTftpReadable(int message) {
  std::array<uint8_t, kTftpBufferSize> buffer{};
  SourceAddress source;
  const ssize_t n = ReceiveForMessage(Network(), message, buffer, source);
  if (n < 0) return;
  const size_t length = std::min(static_cast<size_t>(n), buffer.size());
  OnDatagram(std::span(buffer).first(length), source.ipHostOrder);
}

void UploadSession::StartThreadIfInFlight() {
  if (!TransferThreadInUse() || thread_.Running() || tftpWindow_ == nullptr ||
      TftpSession() != this || !transfer_.BlockInFlight()) {
    return;
  }
  // The thread reads the TFTP sockets now; no notification competes with it.
  Network().AttachTftpWindow(nullptr);
  thread_.Start(transfer_, transport_ ? *transport_ : Network(), [this] { StopThread(); });
}

void UploadSession::StopThread() {
  if (!thread_.Running()) return;
  std::optional<TransferThread::HandedBack> left = thread_.Stop();
  if (tftpWindow_ != nullptr && TftpSession() == this) Network().AttachTftpWindow(tftpWindow_);
  // The datagram the thread ended on came before whatever asks for the stop.
  if (left) transfer_.OnDatagram(left->datagram, left->source);
}

void UploadSession::EndThread() {
  thread_.Abandon();
}

}  // namespace quorix
