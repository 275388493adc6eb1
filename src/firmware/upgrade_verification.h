// After a finished upload: wait the time the switch announced, then rediscover
// every 2 seconds until the upgraded switch answers (by MAC), at most 60 times,
// and tell the user. It runs on the main window's timer on the GUI thread, so the
// lists it empties are never filled by a reply at the same moment and no worker
// thread is needed.
#pragma once

#include <array>
#include <cstdint>

#include "firmware/process_state.h"
#include "protocol/device_record.h"
#include "protocol/mgmt.h"

namespace quorix {

class CDialog;

// The main window's timer id for the verification; its timer handler passes
// ticks on with OnVerificationTimer.
inline constexpr int kVerifyTimerId = 20;
inline constexpr uint32_t kMaxVerifyPasses = 60;
inline constexpr int kVerifyPassMs = 2000;
inline constexpr uint16_t kDefaultUpgradeWaitA = 10;
inline constexpr uint16_t kDefaultUpgradeWaitB = 120;

// Seconds the switch said it needs to restart after an upload (its two wait
// values; a value it left at 0 takes the default).
inline int RestartWaitSeconds(uint16_t upgradeWaitA, uint16_t upgradeWaitB) {
  return (upgradeWaitA == 0 ? kDefaultUpgradeWaitA : upgradeWaitA) +
         (upgradeWaitB == 0 ? kDefaultUpgradeWaitB : upgradeWaitB);
}

// Why a second upgrade cannot start while one is being verified.
inline constexpr const char* kVerificationRunningText =
    "The last firmware upgrade is still being verified. Please wait for its result before "
    "starting another upgrade.";

class UpgradeVerification {
 public:
  // Starts on window's timer. False (and nothing happens) when one already runs.
  bool Start(CDialog& window, uint16_t upgradeWaitA, uint16_t upgradeWaitB);
  // True when the tick was the verification's.
  bool OnTimer(int timerId);

  bool Running() const { return phase_ != Phase::Idle; }
  // The passes of the running verification; 0 when none runs.
  uint32_t Passes() const { return passes_; }

 private:
  enum class Phase { Idle, Waiting, Rediscovering, Reporting };
  void Pass();
  void Report();

  Phase phase_ = Phase::Idle;
  CDialog* window_ = nullptr;
  uint32_t passes_ = 0;
  std::array<uint8_t, kDatagramSize> request_{};
};

// FinishUpgrade's hand-over: verifies the upgrade of target (its wait values) on
// the main window. False when no main window is lent or one already runs.
bool VerifyUpgrade(const DeviceRecord& target);
// For the main window's timer handler.
bool OnVerificationTimer(int timerId);

}  // namespace quorix
