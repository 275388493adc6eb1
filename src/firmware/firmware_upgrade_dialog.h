// The "Firmware Upgrade" dialog: shows the target, takes the firmware path and the
// password, sends the upgrade trigger and runs the upload. It is modeless on the
// GUI thread; its waits are timers, so the main window stays usable.
#pragma once

#include <optional>
#include <string>

#include "firmware/tftp_transfer.h"
#include "firmware/upload_claim.h"
#include "firmware/upload_session.h"
#include "platform/wnd.h"
#include "protocol/device_record.h"
#include "res/firmware_upgrade.h"

namespace quorix {

class Firmware_Upgrade : public CDialog, private TransferWindow {
 public:
  // target: a copy of the chosen switch's record; inMonitorList: where it was chosen.
  Firmware_Upgrade(const DeviceRecord& target, bool inMonitorList,
                   FirmwareReader reader = ReadFirmwareBlock);
  ~Firmware_Upgrade() override;

  const UploadSession& Session() const { return session_; }
  const DeviceRecord& Target() const { return record_; }

  // Builds and sends the upgrade trigger (request 10); 0, or -1 when a send failed.
  int SendUpgradeTrigger(const std::string& password);
  // A TFTP socket's read event: one datagram from the socket behind message goes
  // to the upload (TftpTransfer::OnDatagram does the rest).
  void OnTftpReadable(int message);
  // The upload goes on without its thread; an ERROR the thread ended on is
  // answered first.
  void StopTransferThread();
  // The thread ends and what it left for the window is dropped (before the
  // network layer goes away).
  void EndTransferThread();

 protected:
  bool OnInitDialog() override;
  void OnCommand(int id) override;
  void OnOK() override {}
  void OnCancel() override;
  void OnTimer(int timerId) override;
  void WindowProc(int message, uintptr_t wParam, intptr_t lParam) override;

 private:
  void OnBrowse();
  void OnStart();
  void OnTriggerWaitOver();
  bool LoaderMode() const { return record_.loaderMode == kLoaderMode; }
  int ErrorBox(const std::string& text);

  // TransferWindow
  CWnd* BoxOwner() override { return this; }
  void StartTimer(int timerId, int periodMs) override { SetTimer(timerId, periodMs); }
  void StopTimer(int timerId) override { KillTimer(timerId); }
  void ShowStatus(std::string_view text) override { SetDlgItemText(kIdFwState, text); }
  void ShowProgress(int percent) override;
  void StartVerification() override;
  void CloseWindow() override;
  void Outcome(const UploadOutcome& outcome) override;

  DeviceRecord record_;
  bool inMonitorList_;
  FirmwareReader reader_;
  UploadSession session_;
  // The switch, from Start until the upload ends or the dialog closes.
  std::optional<UploadClaim> claim_;
};

}  // namespace quorix
