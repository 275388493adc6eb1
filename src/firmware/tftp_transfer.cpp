#include "firmware/tftp_transfer.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "eventlog/event_log.h"
#include "firmware/tftp_packets.h"
#include "net/transport.h"
#include "platform/box_queue.h"

namespace quorix {

std::string FormatTransferText(const char* format, uint32_t sent, uint32_t size) {
  char text[96];
  return std::string(FormatTransferText(text, format, sent, size));
}

std::string_view FormatTransferText(std::span<char> buffer, const char* format, uint32_t sent,
                                    uint32_t size) {
  if (buffer.empty()) return {};
  int n = std::snprintf(buffer.data(), buffer.size(), format, static_cast<long>(sent),
                        static_cast<long>(size));
  if (n < 0) return {};
  // snprintf returns the length the whole text would have had: for 120 characters and a buffer of
  // 96, the view is cut to the 95 that were written.
  return std::string_view(buffer.data(), std::min(static_cast<size_t>(n), buffer.size() - 1));
}

TftpTransfer::TftpTransfer(TransferState& state, const UpgradeTarget& target,
                           TransferWindow& window, FirmwareReader reader, Transport* transport)
    : s_(state),
      target_(target),
      window_(window),
      reader_(std::move(reader)),
      transport_(transport) {}

int TftpTransfer::Send(std::span<const uint8_t> packet) {
  Transport& net = transport_ ? *transport_ : Network();
  return net.SendTftp(target_.ipAddress, packet, kTftpServerPort, target_.subnetMask);
}

// The timer runs whether or not the first send works.
int TftpTransfer::StartTransfer() {
  window_.StartTimer(kWriteRequestTimer, kTransferTimerMs);
  return SendWriteRequest();
}

int TftpTransfer::SendWriteRequest() {
  std::array<uint8_t, kTftpBufferSize> packet{};
  size_t length = BuildWriteRequest(FirmwareFileName(target_.firmwarePath), packet);
  // A new request starts the upload afresh: a block read ahead for an earlier attempt must not be
  // sent, and the file comparison takes its reference again from the first block.
  s_.dataTickSeen = 0;
  s_.finishing = 0;
  block_.k = -1;
  started_.reset();
  // A name too long for the request buffer cannot be sent.
  if (length == 0 || Send(std::span(packet).first(length)) < 0) {
    Box("Write request send error", "Error");
    return -1;
  }
  return 0;
}

// k counts from 0 while TFTP numbers blocks from 1: k = 2 reads from offset 1024 and goes out as
// block 3. An acknowledged block number can therefore be passed as k to send the block after it.
void TftpTransfer::SendBlock(uint16_t k) {
  // Block k + 1 must not wrap to 0.
  if (k == 0xFFFF) return;
  // The buffer usually holds the block after the current one, so a resend finds another k there
  // and reads the file again.
  if (block_.k != k || !block_.read.opened) {
    block_.read = reader_(target_.firmwarePath, uint64_t{k} * kTftpBlockSize, block_.Data());
  }
  // The buffer counts as used from here on, so the early returns below leave nothing that a later
  // call would take as read ahead.
  block_.k = -1;
  const FirmwareBlockRead read = block_.read;
  if (!read.opened) {
    Box(kInvalidFirmwareText, "Error");
    window_.Outcome({UploadEnd::InvalidFile, kInvalidFirmwareText});
    return;
  }
  // The file may have grown since Start checked it.
  if (read.fileSize > kMaxFirmwareSize) {
    Box(kFirmwareTooLargeText, "Error");
    window_.Outcome({UploadEnd::InvalidFile, kFirmwareTooLargeText});
    return;
  }
  if (!SameFile(read, k)) return;
  s_.fileSize = static_cast<uint32_t>(read.fileSize);
  if (k == 0) window_.StartTimer(kDataTimer, kTransferTimerMs);
  const size_t n = read.length < kTftpBlockSize ? read.length : kTftpBlockSize;
  // Resends have retries above 0 and are not counted twice.
  if (s_.retries == 0) s_.bytesSent += static_cast<uint32_t>(n);
  s_.currentBlock = static_cast<uint16_t>(k + 1);
  SendData(n, s_.currentBlock);
  // Set for every block; formatted only where it is shown.
  if (n < kTftpBlockSize) {
    s_.lastBlock = s_.currentBlock;
    window_.ShowTransferText("Complete...%ld/%ld bytes", s_.bytesSent, s_.fileSize);
  } else if (k > 0) {
    window_.ShowTransferText("Upgrade...%ld/%ld bytes", s_.bytesSent, s_.fileSize);
  }
  Progress();
  if (n == kTftpBlockSize) ReadAhead(static_cast<uint16_t>(k + 1));
}

void TftpTransfer::ReadAhead(uint16_t k) {
  if (k == 0xFFFF) return;
  block_.read = reader_(target_.firmwarePath, uint64_t{k} * kTftpBlockSize, block_.Data());
  // A failed read ahead is not reported here; SendBlock reads the block again and shows the error
  // if it still fails.
  block_.k = block_.read.opened ? k : -1;
}

void TftpTransfer::SendData(size_t n, uint16_t block) {
  const size_t length = WriteDataHeader(block, n, block_.packet);
  // Clearing the flag makes the next data tick only mark the block, so a fresh block is not resent
  // by a tick that happens to follow at once.
  s_.dataTickSeen = 0;
  if (length == 0 || Send(std::span(block_.packet).first(length)) < 0) {
    // The data timer sends the block again.
    Box("Firmware upgrade failed.", "Error");
  }
}

// Only the acknowledgement of the current block moves the upload on. With block 7 out, an
// acknowledgement of 7 reads from offset 3584 and sends block 8, while a repeated 6 sends nothing,
// so duplicates do not multiply the traffic.
void TftpTransfer::OnDatagram(std::span<const uint8_t> datagram, uint32_t sourceHostOrder) {
  // The transfer has failed while its box is open.
  if (Waiting() || reportingError_) return;
  // The switch answers from a port of its own; only its address is compared.
  if (sourceHostOrder != target_.ipAddress) return;
  TftpPacket p = ParseTftpPacket(datagram);
  if (p.opcode == kTftpAck) {
    s_.retries = 0;
    if (p.block == 0) {
      window_.StopTimer(kWriteRequestTimer);
      s_.wrqRetries = 0;
      s_.wrqTickSeen = 0;
    }
    // lastBlock equals currentBlock only once the final block has gone out, so an
    // acknowledgement of 65535 while lastBlock still reads "not sent" ends nothing.
    if (p.block == s_.lastBlock && s_.lastBlock == s_.currentBlock) {
      s_.bytesSent = 0;
      // The data timer may still tick during this wait; OnTransferTimer ignores timers other than
      // the awaited one.
      Wait(kFinalWaitTimer, kFinalWaitMs);
      window_.Outcome({UploadEnd::FinalBlockAcknowledged, {}});
    } else if (p.block == s_.currentBlock) {
      SendBlock(p.block);
    }
  } else if (p.opcode == kTftpError) {
    OnError(p.errorText);
  }
}

void TftpTransfer::OnError(const std::string& text) {
  window_.StopTimer(kDataTimer);
  LogFirmwareEvent(target_.ipAddress, text);
  // Set before the window is told, so that datagrams arriving while the box is queued or open are
  // dropped.
  reportingError_ = true;
  window_.Outcome({UploadEnd::Failed, text});
  // Nothing is handled until the box is closed (BlockInFlight is false, so no
  // thread takes the upload over meanwhile), then the dialog closes.
  Box(text, "Firmware upgrade failed", [this, alive = std::weak_ptr(alive_)] {
    if (!alive.expired()) AfterError();
  });
}

void TftpTransfer::AfterError() {
  reportingError_ = false;
  Status(" ");
  ResetTransferState(s_);
  s_.bytesSent = 0;
  // Closing comes last, when the state is already reset for whatever the window does as it ends.
  window_.CloseWindow();
}

bool TftpTransfer::SameFile(const FirmwareBlockRead& read, uint16_t k) {
  if (k == 0 || !started_) {
    started_ = DigestFirmware(reader_, target_.firmwarePath, read.fileSize);
    // The digest must be of the file block 1 was read from.
    if (started_ && started_->identity == read.identity) return true;
  } else if (read.fileSize == started_->fileSize) {
    if (read.identity == started_->identity) return true;
    // Another file, or written again in place (a stick taken out and put back):
    // the upload goes on when it holds the bytes it started on.
    const auto now = DigestFirmware(reader_, target_.firmwarePath, read.fileSize);
    if (now && now->identity == read.identity && now->value == started_->value) {
      started_->identity = read.identity;
      return true;
    }
  }
  Fail(kFirmwareChangedText);
  Box(kFirmwareChangedText, "Error");
  window_.Outcome({UploadEnd::Failed, kFirmwareChangedText});
  return false;
}

// Returns the state to no upload. With currentBlock at 0, BlockInFlight is false and a late data
// tick finds nothing to resend. bytesSent is lost here, so a text that quotes it must be formatted
// before the call.
void TftpTransfer::Fail(const std::string& text) {
  window_.StopTimer(kDataTimer);
  Status(text);
  LogFirmwareEvent(target_.ipAddress, text);
  s_.bytesSent = 0;
  s_.lastBlock = kNoLastBlock;
  s_.finishing = 0;
  s_.retries = 0;
  s_.currentBlock = 0;
}

// Waits are timers instead of sleeps, so the GUI thread stays free. The timer is stopped and
// waitTimer_ cleared before the follow-up step, which makes a wait end once and lets events
// through again.
void TftpTransfer::OnTransferTimer(int timerId) {
  if (Waiting()) {
    if (timerId != waitTimer_) return;
    window_.StopTimer(waitTimer_);
    waitTimer_ = 0;
    if (timerId == kFinalWaitTimer) {
      FinishUpgrade();
    } else if (timerId == kFinishingWaitTimer) {
      s_.finishing = 0;
      s_.bytesSent = 0;
    }
    return;
  }
  if (timerId == kDataTimer) {
    OnDataTick();
  } else if (timerId == kWriteRequestTimer) {
    OnWriteRequestTick();
  }
}

// The first tick after a send only sets dataTickSeen; the second acts. With a 1500 ms period a
// block is thus resent 1.5 to 3 seconds after it went out. Ten resends are allowed, so an
// unanswered block is sent 11 times in all before the upload fails.
void TftpTransfer::OnDataTick() {
  if (s_.dataTickSeen == 0) {
    s_.dataTickSeen = 1;
  } else if (s_.finishing == 1) {
    window_.StopTimer(kDataTimer);
    Wait(kFinishingWaitTimer, kFinishingWaitMs);
  } else if (s_.retries >= kMaxBlockRetries) {
    std::string text = FormatTransferText("Firmware upgrade failed, translate %ld/%ld bytes",
                                          s_.bytesSent, s_.fileSize);
    Fail(text);
    window_.Outcome({UploadEnd::Failed, text});
  } else if (s_.currentBlock > 0) {
    // Time-out: the current block again.
    s_.retries += 1;
    // SendBlock takes the index from 0: with block 3 current, 2 sends block 3 again.
    SendBlock(static_cast<uint16_t>(s_.currentBlock - 1));
  }
}

// Only the first tick is skipped, since wrqTickSeen stays set until block 0 is acknowledged. From
// a cleared state the resends fall at 3, 4.5, 6, 7.5 and 9 seconds, and the fifth one ends the
// attempt.
void TftpTransfer::OnWriteRequestTick() {
  if (s_.wrqTickSeen == 0) {
    s_.wrqTickSeen = 1;
    return;
  }
  SendWriteRequest();
  s_.wrqRetries += 1;
  if (s_.wrqRetries >= kMaxWriteRequestResends) {
    window_.StopTimer(kWriteRequestTimer);
    Status("Device not found");
    s_.wrqRetries = 0;
    window_.Outcome({UploadEnd::DeviceNotFound, {}});
  }
}

void TftpTransfer::FinishUpgrade() {
  s_.finishing = 1;
  s_.currentBlock = 0;
  s_.lastBlock = kNoLastBlock;
  // The verification is started through the window, so this must come before the window closes.
  window_.StartVerification();
  window_.CloseWindow();
}

void TftpTransfer::Wait(int timerId, int periodMs) {
  waitTimer_ = timerId;
  window_.StartTimer(timerId, periodMs);
}

void TftpTransfer::Status(std::string_view text) {
  window_.ShowStatus(text);
}

void TftpTransfer::Progress() {
  // An empty file has no ratio and shows 100. Otherwise the division rounds down: 1023 of 1024
  // bytes give 99, so 100 appears only when all bytes have been sent.
  int percent = 100;
  if (s_.fileSize > 0) percent = static_cast<int>(uint64_t{s_.bytesSent} * 100 / s_.fileSize);
  if (percent > 100) percent = 100;
  window_.ShowProgress(percent);
}

void TftpTransfer::Box(const std::string& text, const char* caption,
                       std::function<void()> answered) {
  window_.ShowErrorBox(text, caption, std::move(answered));
}

bool TftpTransfer::BlockInFlight() const {
  // Equal block numbers mean the final block is out; its acknowledgement leads to the final wait,
  // not to another block.
  return s_.currentBlock > 0 && s_.currentBlock != s_.lastBlock && !Waiting() && !reportingError_;
}

void TransferWindow::ShowTransferText(const char* format, uint32_t sent, uint32_t size) {
  char text[96];
  // ShowStatus gets a view into this local buffer, so an override must copy what it wants to keep.
  ShowStatus(FormatTransferText(text, format, sent, size));
}

void TransferWindow::ShowErrorBox(const std::string& text, const char* caption,
                                  std::function<void()> answered) {
  PostBoxInTurn(BoxOwner(), text, caption, BoxIcon::Error, std::move(answered));
}

}  // namespace quorix
