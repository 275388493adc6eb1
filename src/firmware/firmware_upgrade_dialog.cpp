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
#include "platform/file_dialog.h"
#include "platform/message_box.h"
#include "protocol/bytes.h"
#include "protocol/mgmt.h"
#include "protocol/pending_request.h"
#include "settings/settings.h"

namespace quorix {

Firmware_Upgrade::Firmware_Upgrade(const DeviceRecord& target, bool inMonitorList,
                                   FirmwareReader reader)
    : CDialog(FirmwareUpgradeTemplate()),
      record_(target),
      inMonitorList_(inMonitorList),
      reader_(reader),
      transfer_(CurrentTransfer(), CurrentUpgradeTarget(), thread_, reader) {}

Firmware_Upgrade::~Firmware_Upgrade() {
  thread_.Abandon();
  ForgetOwners();
  Network().ForgetWindow(this);
}

bool Firmware_Upgrade::OnInitDialog() {
  SetDlgItemText(kIdFwDeviceIp, DottedText(CurrentUpgradeTarget().ipAddress));
  SetDlgItemText(kIdFwDeviceMac, FieldText(Pending().upgradeMacText));
  SetDlgItemText(kIdFwPath, CurrentUpgradeTarget().firmwarePath);
  LimitText(kIdFwPassword, kFirmwarePasswordMax);
  StopAnyTransferThread();
  AttachTftp();
  ResetTransferState(CurrentTransfer());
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
  std::string& path = CurrentUpgradeTarget().firmwarePath;
  // The upload reads the path for every block.
  StopAnyTransferThread();
  path = chosen ? *chosen : std::string();
  SetDlgItemText(kIdFwPath, path);
}

void Firmware_Upgrade::OnStart() {
  StopAnyTransferThread();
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
  CurrentUpgradeTarget().firmwarePath = path;
  // 16-bit block numbers cannot carry a larger file; refuse it before the switch is
  // told anything.
  if (probe.fileSize > kMaxFirmwareSize) {
    ErrorBox(kFirmwareTooLargeText);
    return;
  }
  if (SendUpgradeTrigger(password) < 0) {
    ErrorBox("Upgrade trigger send error");
    return;
  }
  AttachTftp();
  SetTimer(kTriggerWaitTimer, kTriggerWaitMs);
}

void Firmware_Upgrade::OnTriggerWaitOver() {
  KillTimer(kTriggerWaitTimer);
  std::string status = "Wait....";
  std::atomic<uint16_t>& accepted = Pending().upgradeAccepted;
  if (accepted.load() == 1) {
    // A new upload starts on the GUI thread, as the first one did.
    StopAnyTransferThread();
    ShowProgress(0);
    CallTransfer([&] {
      if (transfer_.StartTransfer() == 0) accepted.store(0);
    });
  } else {
    status = "Trigger fail";
  }
  SetDlgItemText(kIdFwState, status);
}

int Firmware_Upgrade::SendUpgradeTrigger(const std::string& password) {
  std::array<uint8_t, kDatagramSize> datagram{};
  size_t length = BuildUpgradeTrigger(datagram, FieldText(record_.macText), SetSequence(),
                                      LoaderMode(), password);
  std::span<uint8_t> request = std::span(datagram).first(length);
  Transport& net = Network();
  if (inMonitorList_) return net.SendUnicast(record_.ipAddress, request) < 0 ? -1 : 0;
  if (net.SendBroadcast(request) < 0) return -1;
  if (net.SendMulticast(request) < 0) return -1;
  return 0;
}

void Firmware_Upgrade::OnCancel() {
  StopAnyTransferThread();
  CurrentTransfer().bytesSent = 0;
  CloseWindow();
}

void Firmware_Upgrade::OnTimer(int timerId) {
  if (IsEnded()) return;
  if (timerId == kTriggerWaitTimer) {
    OnTriggerWaitOver();
    return;
  }
  CallTransfer([&] { transfer_.OnTransferTimer(timerId); });
}

void Firmware_Upgrade::WindowProc(int message, uintptr_t wParam, intptr_t lParam) {
  (void)wParam;
  // Only a plain read event: no error bits, nothing else.
  if (IsEnded() || !IsTftpMessage(message) || lParam != kFdRead) return;
  OnTftpReadable(message);
}

void Firmware_Upgrade::OnTftpReadable(int message) {
  std::array<uint8_t, kTftpBufferSize> buffer{};
  SourceAddress source;
  ssize_t n = ReceiveForMessage(Network(), message, buffer, source);
  if (n < 0) return;
  size_t length = static_cast<size_t>(n) < buffer.size() ? static_cast<size_t>(n) : buffer.size();
  CallTransfer([&] { transfer_.OnDatagram(std::span(buffer).first(length), source.ipHostOrder); });
}

template <class Call>
void Firmware_Upgrade::CallTransfer(Call call) {
  UploadOwners& owners = CurrentUploadOwners();
  if (owners.thread != nullptr && owners.thread != this) owners.thread->StopTransferThread();
  ++CurrentUploadOwners().calls;
  {
    auto hold = thread_.Hold();
    call();
  }
  --CurrentUploadOwners().calls;
  StartTransferThreadIfInFlight();
}

void Firmware_Upgrade::StartTransferThreadIfInFlight() {
  UploadOwners& owners = CurrentUploadOwners();
  if (!TransferThreadInUse() || owners.calls != 0 || IsEnded() || thread_.Running()) return;
  if (owners.tftpWindow != this || owners.thread != nullptr || !transfer_.BlockInFlight()) return;
  // The thread reads the TFTP sockets now; no notification competes with it.
  Network().AttachTftpWindow(nullptr);
  thread_.Start(transfer_, Network(), [this] { StopTransferThread(); });
  owners.thread = this;
}

void Firmware_Upgrade::StopTransferThread() {
  if (!thread_.Running()) return;
  // A box shown from the stop runs a loop of its own: no new thread from there.
  ++CurrentUploadOwners().calls;
  std::optional<TransferThread::HandedBack> left = thread_.Stop();
  UploadOwners& owners = CurrentUploadOwners();
  if (owners.thread == this) owners.thread = nullptr;
  if (!IsEnded() && owners.tftpWindow == this) Network().AttachTftpWindow(this);
  // The datagram the thread ended on came before whatever asks for the stop.
  if (left && !IsEnded()) transfer_.OnDatagram(left->datagram, left->source);
  --CurrentUploadOwners().calls;
}

void Firmware_Upgrade::EndTransferThread() {
  thread_.Abandon();
  if (CurrentUploadOwners().thread == this) CurrentUploadOwners().thread = nullptr;
}

void Firmware_Upgrade::StopAnyTransferThread() {
  if (Firmware_Upgrade* owner = CurrentUploadOwners().thread) owner->StopTransferThread();
}

void Firmware_Upgrade::AttachTftp() {
  StopAnyTransferThread();
  Network().AttachTftpWindow(this);
  CurrentUploadOwners().tftpWindow = this;
}

void Firmware_Upgrade::ForgetOwners() {
  UploadOwners& owners = CurrentUploadOwners();
  if (owners.thread == this) owners.thread = nullptr;
  if (owners.tftpWindow == this) owners.tftpWindow = nullptr;
}

void Firmware_Upgrade::ShowProgress(int percent) {
  // Asked for every block, but it moves once a percent: the same text is not
  // set again.
  char text[12];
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
  // What the thread left for the window is applied; an ERROR it ended on is
  // moot once the window goes.
  ++CurrentUploadOwners().calls;
  thread_.Stop();
  --CurrentUploadOwners().calls;
  ForgetOwners();
  Network().ForgetWindow(this);
  DestroyWindow();
}

int Firmware_Upgrade::ErrorBox(const std::string& text) {
  return MessageBox(this, text, "Error", BoxIcon::Error);
}

}  // namespace quorix
