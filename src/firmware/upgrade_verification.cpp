/*
 * Checks an upgrade by waiting out the switch's restart, then sending discovery requests until
 * UpgradedDeviceSeen is 1 or the passes run out. One window timer drives it: OnTimer moves phase_
 * from Waiting to Rediscovering, Pass sends the request, and Report shows the result and returns
 * to Idle. Start comes first, as it sets the window the later steps use.
 */
#include "firmware/upgrade_verification.h"

#include <cstring>

#include "devices/device_tables.h"
#include "net/transport.h"
#include "platform/message_box.h"
#include "platform/wnd.h"
#include "protocol/pending_request.h"
#include "settings/settings.h"
#include "ui/report_ctrl.h"

namespace quorix {

bool UpgradeVerification::Start(CDialog& window, uint16_t upgradeWaitA, uint16_t upgradeWaitB) {
  if (Running()) return false;
  window_ = &window;
  request_.fill(0);
  phase_ = Phase::Waiting;
  // With both waits 0 the defaults give 10 + 120 seconds, a timer of 130000 ms.
  window_->SetTimer(kVerifyTimerId, RestartWaitSeconds(upgradeWaitA, upgradeWaitB) * 1000);
  return true;
}

bool UpgradeVerification::OnTimer(int timerId) {
  if (timerId != kVerifyTimerId || !window_) return false;
  switch (phase_) {
    case Phase::Waiting:
      BuildHeader(request_, kCmdDiscovery, CurrentSettings().protocolId);
      // Cleared before the first pass, so a value left from earlier does not count as an answer.
      UpgradedDeviceSeen().store(0);
      phase_ = Phase::Rediscovering;
      window_->SetTimer(kVerifyTimerId, kVerifyPassMs);
      Pass();
      break;
    case Phase::Rediscovering:
      // Tested before sending, so replies to the 60th pass still get a full period before the
      // result is reported.
      if (passes_ >= kMaxVerifyPasses || UpgradedDeviceSeen().load() == 1) {
        Report();
      } else {
        Pass();
      }
      break;
    case Phase::Idle:
    case Phase::Reporting:
      window_->KillTimer(kVerifyTimerId);
      break;
  }
  return true;
}

void UpgradeVerification::Pass() {
  passes_ += 1;
  // Emptied here on the GUI thread, before the request goes out, so no reply of
  // this pass is lost and none is half applied.
  if (CReportCtrl* list = MainWindowParts().discoveryList) list->DeleteAllItems();
  std::memset(static_cast<void*>(&DiscoveryTable()), 0, sizeof(DeviceTable));
  std::span<const uint8_t> request = std::span(request_).first(kHeaderSize);
  Network().SendBroadcast(request);
  Network().SendMulticast(request);
}

void UpgradeVerification::Report() {
  window_->KillTimer(kVerifyTimerId);
  passes_ = 0;
  // Keeps Running() true while the result is shown, so Start refuses another verification. A late
  // tick in this phase only kills the timer again.
  phase_ = Phase::Reporting;
  bool seen = UpgradedDeviceSeen().load() == 1;
  CDialog* owner = window_;
  if (seen) {
    MessageBox(owner, "Upgrade successful", "information", BoxIcon::Information);
  } else {
    MessageBox(owner, "Upgrade fail", "information", BoxIcon::Warning);
  }
  phase_ = Phase::Idle;
  window_ = nullptr;
}

bool VerifyUpgrade(const DeviceRecord& target) {
  CDialog* window = MainWindowParts().window;
  if (!window) return false;
  return Verification().Start(*window, target.upgradeWaitA, target.upgradeWaitB);
}

bool OnVerificationTimer(int timerId) {
  return Verification().OnTimer(timerId);
}

}  // namespace quorix
