#include "firmware/firmware_upgrade_dialog.h"

#include <array>
#include <charconv>

#include "devices/device_tables.h"
#include "firmware/tftp_packets.h"
#include "firmware/upgrade_trigger.h"
#include "firmware/upgrade_verification.h"
#include "net/event_slots.h"
#include "net/transport.h"
#include "ops/validation.h"
#include "platform/box_queue.h"
#include "platform/file_dialog.h"
#include "platform/message_box.h"
#include "protocol/bytes.h"
#include "protocol/mgmt.h"
#include "protocol/pending_request.h"
#include "settings/settings.h"

namespace quorix {

// The target starts with the path kept from an earlier dialog. session_ is the last member: it is
// built after the others and destroyed before them.
Firmware_Upgrade::Firmware_Upgrade(const DeviceRecord& target, bool inMonitorList,
                                   FirmwareReader reader)
    : CDialog(FirmwareUpgradeTemplate()),
      record_(target),
      inMonitorList_(inMonitorList),
      reader_(reader),
      session_(*this, UpgradeTarget{target.ipAddress, target.subnetMask, FirmwarePathKept()},
               reader) {}

// The thread must end first, while the session and the window it reports to still exist. Only then
// are the sockets and the window's registrations given up.
Firmware_Upgrade::~Firmware_Upgrade() {
  session_.EndThread();
  session_.ReleaseTftp();
  Network().ForgetWindow(this);
  // A box still waiting shows without this window.
  DisownQueuedBoxes(this);
}

bool Firmware_Upgrade::OnInitDialog() {
  SetDlgItemText(kIdFwDeviceIp, DottedText(session_.Target().ipAddress));
  SetDlgItemText(kIdFwDeviceMac, FieldText(Pending().upgradeMacText));
  SetDlgItemText(kIdFwPath, session_.Target().firmwarePath);
  LimitText(kIdFwPassword, kFirmwarePasswordMax);
  session_.TakeTftp(*this);
  session_.ResetState();
  // In loader mode OnStart asks for no password and the trigger is built with an empty one.
  if (LoaderMode()) EnableWindow(kIdFwPassword, false);
  return true;
}

void Firmware_Upgrade::OnCommand(int id) {
  if (IsEnded()) return;
  if (id == kIdFwBrowse) {
    OnBrowse();
  } else if (id == kIdFwStart) {
    OnStart();
  } else {
    CDialog::OnCommand(id);
  }
}

void Firmware_Upgrade::OnBrowse() {
  FileDialogRequest request;
  request.kind = FileDialogKind::Open;
  request.owner = this;
  // "All files" after the hex entry, so that an image of another name can be chosen.
  request.filter = "hex File (*.hex)|*.hex|All files (*)|*||";
  request.initialName = "*.hex";
  request.defaultExtension = "*.hex";
  request.hideReadOnly = true;
  request.confirmOverwrite = true;
  request.mustExist = true;
  std::optional<std::string> chosen = RunFileDialog(request);
  // No choice counts as an empty path, which replaces the kept path, the session's path and the
  // field alike.
  const std::string path = chosen ? *chosen : std::string();
  FirmwarePathKept() = path;
  session_.SetFirmwarePath(path);
  SetDlgItemText(kIdFwPath, path);
}

void Firmware_Upgrade::OnStart() {
  std::string password;
  if (!LoaderMode()) {
    password = GetDlgItemText(kIdFwPassword).substr(0, kFirmwarePasswordMax);
    if (password.empty()) {
      ErrorBox(kPasswordLengthText);
      return;
    }
  }
  std::string path = GetDlgItemText(kIdFwPath);
  FirmwareBlockRead probe = reader_(path, 0, {});
  if (!probe.opened) {
    ErrorBox("Firmware file not found");
    return;
  }
  FirmwarePathKept() = path;
  session_.SetFirmwarePath(path);
  // 16-bit block numbers cannot carry a larger file; refuse it before the switch is
  // told anything.
  if (probe.fileSize > kMaxFirmwareSize) {
    ErrorBox(kFirmwareTooLargeText);
    return;
  }
  // Another upload to the switch (another dialog, a quorix-cli upgrade) would take
  // this one's TFTP answers, and the trigger would break in on it.
  if (!claim_) claim_.emplace(record_.ipAddress);
  if (claim_->OtherUpload()) {
    claim_.reset();
    ErrorBox(kOtherUploadText);
    return;
  }
  if (SendUpgradeTrigger(password) < 0) {
    claim_.reset();
    ErrorBox("Upgrade trigger send error");
    return;
  }
  session_.TakeTftp(*this);
  SetTimer(kTriggerWaitTimer, kTriggerWaitMs);
}

void Firmware_Upgrade::OnTriggerWaitOver() {
  KillTimer(kTriggerWaitTimer);
  std::string status = "Wait....";
  std::atomic<uint16_t>& accepted = Pending().upgradeAccepted;
  if (accepted.load() == 1) {
    ShowProgress(0);
    if (session_.Start() == 0) accepted.store(0);
  } else {
    status = "Trigger fail";
    claim_.reset();
  }
  SetDlgItemText(kIdFwState, status);
}

int Firmware_Upgrade::SendUpgradeTrigger(const std::string& password) {
  std::array<uint8_t, kDatagramSize> datagram{};
  size_t length = BuildUpgradeTrigger(datagram, FieldText(record_.macText), CurrentSetSequence(),
                                      LoaderMode(), password);
  std::span<uint8_t> request = std::span(datagram).first(length);
  Transport& net = Network();
  if (inMonitorList_) return net.SendUnicast(record_.ipAddress, request) < 0 ? -1 : 0;
  if (net.SendBroadcast(request) < 0) return -1;
  if (net.SendMulticast(request) < 0) return -1;
  return 0;
}

void Firmware_Upgrade::OnCancel() {
  session_.ForgetBytesSent();
  CloseWindow();
}

void Firmware_Upgrade::OnTimer(int timerId) {
  if (IsEnded()) return;
  if (timerId == kTriggerWaitTimer) {
    OnTriggerWaitOver();
    return;
  }
  session_.OnTimer(timerId);
}

void Firmware_Upgrade::WindowProc(int message, uintptr_t wParam, intptr_t lParam) {
  (void)wParam;
  // Only a plain read event: no error bits, nothing else.
  if (IsEnded() || !IsTftpMessage(message) || lParam != kFdRead) return;
  OnTftpReadable(message);
}

void Firmware_Upgrade::OnTftpReadable(int message) {
  session_.OnTftpReadable(message);
}

void Firmware_Upgrade::StopTransferThread() {
  session_.StopThread();
}

void Firmware_Upgrade::EndTransferThread() {
  session_.EndThread();
}

void Firmware_Upgrade::ShowProgress(int percent) {
  // Asked for every block, but it moves once a percent: the same text is not
  // set again.
  char text[12];
  // Twelve characters hold the longest int, -2147483648 with its 11, so to_chars cannot run out of
  // room. It writes no closing zero, hence the view built from its end pointer.
  const auto end = std::to_chars(text, text + sizeof text, percent).ptr;
  const std::string_view shown(text, static_cast<size_t>(end - text));
  const ControlState* c = Control(kIdFwProgress);
  if (c != nullptr && c->text == shown) return;
  SetDlgItemText(kIdFwProgress, shown);
}

void Firmware_Upgrade::StartVerification() {
  VerifyUpgrade(record_);
}

void Firmware_Upgrade::CloseWindow() {
  // What the thread left for the window is applied first.
  session_.ReleaseTftp();
  Network().ForgetWindow(this);
  claim_.reset();
  DestroyWindow();
}

void Firmware_Upgrade::Outcome(const UploadOutcome& outcome) {
  // A file that cannot be read is read again by the resends: the upload goes on.
  if (outcome.end != UploadEnd::InvalidFile) claim_.reset();
}

int Firmware_Upgrade::ErrorBox(const std::string& text) {
  return MessageBox(this, text, "Error", BoxIcon::Error);
}

}  // namespace quorix
