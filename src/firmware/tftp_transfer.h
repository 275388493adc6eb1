// The firmware upload: a TFTP write in lock-step, fed with received datagrams and
// the ticks of the dialog's timers. It reads the file through a reader callback,
// sends through its transport (the process's unless one is given) and talks to
// its dialog through TransferWindow, so every retry rule runs without sockets,
// files or real time.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "firmware/firmware_file.h"
#include "firmware/tftp_packets.h"
#include "firmware/transfer_state.h"
#include "firmware/upgrade_target.h"

namespace quorix {

class CWnd;
class Transport;

// Timers of the upgrade dialog.
enum FirmwareTimer : int {
  kDataTimer = 1,            // 1500 ms: DATA resends
  kWriteRequestTimer = 2,    // 1500 ms: write-request resends
  kTriggerWaitTimer = 10,    // 2 s after the upgrade trigger
  kFinalWaitTimer = 11,      // 5 s after the final acknowledgement
  kFinishingWaitTimer = 12,  // 1 s in the finishing tick of the data timer
};
inline constexpr int kTransferTimerMs = 1500;
inline constexpr int kTriggerWaitMs = 2000;
inline constexpr int kFinalWaitMs = 5000;
inline constexpr int kFinishingWaitMs = 1000;
inline constexpr uint32_t kMaxBlockRetries = 10;
inline constexpr uint32_t kMaxWriteRequestResends = 5;

// Where an upload came to, for a window that acts on it (the command line ends
// its upgrade there; the dialog has shown its texts and boxes already).
enum class UploadEnd {
  FinalBlockAcknowledged,  // the final wait before the verification begins
  Failed,                  // reason: the switch's ERROR text, the retries' text, the file changed
  DeviceNotFound,          // no answer to the write requests
  InvalidFile,             // reason: the file cannot be read or is too large
};
struct UploadOutcome {
  UploadEnd end = UploadEnd::Failed;
  std::string reason;
};

// What the transfer needs of the dialog it runs in.
class TransferWindow {
 public:
  virtual ~TransferWindow() = default;
  virtual CWnd* BoxOwner() = 0;
  // A failure's box (error icon). It never holds the upload: it waits its turn
  // among the boxes and opens from the GUI loop; answered runs once it is
  // closed.
  virtual void ShowErrorBox(const std::string& text, const char* caption,
                            std::function<void()> answered = {});
  virtual void StartTimer(int timerId, int periodMs) = 0;
  virtual void StopTimer(int timerId) = 0;
  virtual void ShowStatus(std::string_view text) = 0;
  // The state text of a block: format (as FormatTransferText takes it) with the
  // bytes sent and the file's size; formatted and shown by ShowStatus unless a
  // window does better.
  virtual void ShowTransferText(const char* format, uint32_t sent, uint32_t size);
  // 0..100 of bytesSent / fileSize.
  virtual void ShowProgress(int percent) = 0;
  // FinishUpgrade's last two steps: the verification starts, the dialog closes.
  virtual void StartVerification() = 0;
  virtual void CloseWindow() = 0;
  virtual void Outcome(const UploadOutcome& outcome) { (void)outcome; }
};

class TftpTransfer {
 public:
  // Each upload has a state and target of its own, so that several can run at
  // once over one transport.
  TftpTransfer(TransferState& state, const UpgradeTarget& target, TransferWindow& window,
               FirmwareReader reader, Transport* transport = nullptr);

  // Starts the write-request timer, then sends the write request; its result.
  int StartTransfer();
  // 0 when sent; -1 after "Write request send error".
  int SendWriteRequest();
  // Reads block k + 1 (k from 0), or takes it as read ahead right after the
  // previous send, sends it, and reads the block after it ahead.
  void SendBlock(uint16_t k);
  // One received datagram (at most 512 bytes are looked at) and its source
  // address: the reading part of OnTftpReadable, which the dialog runs.
  void OnDatagram(std::span<const uint8_t> datagram, uint32_t sourceHostOrder);
  void OnTransferTimer(int timerId);
  void FinishUpgrade();

  // A wait that a blocked dialog would sit in: nothing but its end is handled.
  bool Waiting() const { return waitTimer_ != 0; }
  // A block other than the final one is out and its acknowledgement awaited.
  bool BlockInFlight() const;
  uint32_t TargetAddress() const { return target_.ipAddress; }

 private:
  void OnDataTick();
  void OnWriteRequestTick();
  void OnError(const std::string& text);
  // After the ERROR's box was closed.
  void AfterError();
  // The upload stops for good: the data timer, the state text, the log.
  void Fail(const std::string& text);
  void Wait(int timerId, int periodMs);
  void Status(std::string_view text);
  void Progress();
  void Box(const std::string& text, const char* caption, std::function<void()> answered = {});
  // The block read is of the file the upload started on, as long as it was
  // then, or of a file of the same bytes (replaced or written again); else the
  // upload stops. The first block's read takes the digest compared.
  bool SameFile(const FirmwareBlockRead& read, uint16_t k);
  int Send(std::span<const uint8_t> packet);
  // Sends the DATA packet of block from block_, its data length n.
  void SendData(size_t n, uint16_t block);
  // Reads block k + 1 into block_, for SendBlock (k) to send at once.
  void ReadAhead(uint16_t k);

  // The packet of the block being sent, its data read in place behind the
  // header. After a full block went out, the next one is read into it (by its
  // own open, read and close), so that the acknowledgement is answered without
  // waiting for the file; k says which block it holds (-1: none read ahead).
  struct BlockBuffer {
    int k = -1;
    FirmwareBlockRead read;
    std::array<uint8_t, 4 + kTftpBlockSize> packet{};
    std::span<uint8_t> Data() { return std::span(packet).subspan(4); }
  };

  TransferState& s_;
  const UpgradeTarget& target_;
  TransferWindow& window_;
  FirmwareReader reader_;
  Transport* transport_;
  int waitTimer_ = 0;
  // An ERROR's box is out: nothing is handled until it is closed.
  bool reportingError_ = false;
  // The image as the first block found it; its identity follows a file written
  // again with the same bytes.
  std::optional<FirmwareDigest> started_;
  // A box's answer that comes after the transfer is gone is dropped.
  std::shared_ptr<char> alive_ = std::make_shared<char>();
  BlockBuffer block_;
};

// "Upgrade...%ld/%ld bytes" and its kin.
std::string FormatTransferText(const char* format, uint32_t sent, uint32_t size);
// The same into a caller's buffer, for the texts set for every block: the text,
// cut to the buffer.
std::string_view FormatTransferText(std::span<char> buffer, const char* format, uint32_t sent,
                                    uint32_t size);

// Shown and logged when the image is replaced, written or cut during its upload:
// the switch would get one file's head and another's tail.
inline constexpr const char* kFirmwareChangedText =
    "Firmware upgrade failed: the firmware file changed during the upload.";
inline constexpr const char* kInvalidFirmwareText = "Invalid firmware file.";

// Shown when a firmware file is larger than 16-bit block numbers can carry.
inline constexpr const char* kFirmwareTooLargeText =
    "Firmware file is too large: at most 33553919 bytes can be sent.";

}  // namespace quorix
