// One switch's firmware upgrade from the command line: trigger, TFTP upload and
// verification, each upgrade with an upload session and timers of its own, so
// that many run side by side. The upload is the window's; this class is the
// "dialog" it runs in, with timers driven by the command's loop, and it ends on
// the upload's outcomes.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cli/switch_reply.h"
#include "firmware/firmware_file.h"
#include "firmware/tftp_transfer.h"
#include "firmware/upload_claim.h"
#include "firmware/upload_session.h"
#include "platform/wnd.h"
#include "protocol/device_record.h"

namespace quorix::cli {

inline constexpr const char* kUpgradeSuccessful = "Upgrade successful";
inline constexpr const char* kUpgradeFail = "Upgrade fail";
inline constexpr const char* kTriggerFail = "Trigger fail";

class UpgradeJob : public TransferWindow {
 public:
  using Clock = std::chrono::steady_clock;
  enum class Phase { Queued, Triggered, Uploading, Waiting, Rediscovering, Done };

  UpgradeJob(const DeviceRecord& record, std::string firmwarePath, std::string password,
             FirmwareReader reader);
  UpgradeJob(const UpgradeJob&) = delete;
  UpgradeJob& operator=(const UpgradeJob&) = delete;

  // Sends the trigger with this upgrade's own sequence number; a trigger no
  // answer came to is sent again up to `resends` times, each after its wait.
  // Another upload to the switch ends it first, with kOtherUploadText.
  void Start(Clock::time_point now, uint16_t sequence, int resends = 0);
  // A management reply: the trigger's answer, or a discovery answer after the restart.
  void OnReply(const SwitchReply& reply, Clock::time_point now);
  // A datagram of a TFTP socket from this switch's address.
  void OnTftp(std::span<const uint8_t> datagram, Clock::time_point now);
  // Fires what is due; the earliest time something will be due next.
  void Tick(Clock::time_point now);
  Clock::time_point NextDue() const;
  // A rediscovery pass of this verification is due; PassSent counts it.
  bool PassDue(Clock::time_point now) const;
  void PassSent(Clock::time_point now);
  // Ctrl+C: stop at a clean point (after the block in flight is acknowledged).
  void Cancel(Clock::time_point now);

  Phase phase() const { return phase_; }
  bool Done() const { return phase_ == Phase::Done; }
  bool Succeeded() const { return succeeded_; }
  const std::string& Verdict() const { return verdict_; }
  const DeviceRecord& Record() const { return record_; }
  // The last status text of the upload, the bytes sent and the file's size.
  const std::string& Status() const { return status_; }
  uint32_t BytesSent() const { return maxBytes_; }
  uint32_t FileSize() const { return session_.State().fileSize; }
  // Seconds of the upload itself (write request to final acknowledgement).
  double UploadSeconds() const;
  // What happened since the last call, one log line each.
  std::vector<std::string> TakeEvents();

  // TransferWindow
  CWnd* BoxOwner() override { return &owner_; }
  // Logged: nobody answers a box here.
  void ShowErrorBox(const std::string& text, const char* caption,
                    std::function<void()> answered) override;
  void Outcome(const UploadOutcome& outcome) override;
  void StartTimer(int timerId, int periodMs) override;
  void StopTimer(int timerId) override;
  void ShowStatus(std::string_view text) override;
  void ShowProgress(int percent) override;
  void StartVerification() override;
  void CloseWindow() override;

 private:
  bool SendTrigger();
  void Finish(const std::string& verdict, bool succeeded = false);
  void Event(const std::string& text);

  struct Timer {
    Clock::time_point due;
    std::chrono::milliseconds period;
  };

  DeviceRecord record_;
  std::string password_;
  UploadSession session_;
  // The switch, from the trigger until the upload ends.
  std::optional<UploadClaim> claim_;
  CWnd owner_;
  Phase phase_ = Phase::Queued;
  std::string verdict_;
  bool succeeded_ = false;
  std::string status_;
  std::vector<std::string> events_;
  uint16_t sequence_ = 0;
  bool accepted_ = false;
  bool triggerAnswered_ = false;
  int resendsLeft_ = 0;
  bool cancelling_ = false;
  Clock::time_point now_{};
  Clock::time_point triggerDue_{};
  Clock::time_point cancelDue_{};
  Clock::time_point passDue_{};
  Clock::time_point uploadStart_{}, uploadEnd_{};
  uint32_t passes_ = 0;
  uint32_t maxBytes_ = 0;
  std::map<int, Timer> timers_;
};

}  // namespace quorix::cli
