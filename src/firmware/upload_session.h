// One firmware upload: its target, its transfer state, the transfer and the
// thread it may run on. The dialog and the command line hold one per upload,
// so several run at once in one process, each with state of its own; the
// process keeps only which session the TFTP read notifications go to.
//
// Every call into the upload goes through the session on the GUI thread (the
// command's loop): while the thread runs, the call holds the transfer; after
// it, the thread takes the upload over once a block is in flight. The
// upload's boxes never open a loop inside a call (they wait their turn), so no
// call runs inside another.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "firmware/firmware_file.h"
#include "firmware/tftp_transfer.h"
#include "firmware/transfer_state.h"
#include "firmware/transfer_thread.h"
#include "firmware/upgrade_target.h"

namespace quorix {

class CDialog;
class Transport;

class UploadSession {
 public:
  // window gets the transfer's calls on the GUI thread; transport: the
  // process's unless one is given.
  UploadSession(TransferWindow& window, UpgradeTarget target, FirmwareReader reader,
                Transport* transport = nullptr);
  ~UploadSession();
  UploadSession(const UploadSession&) = delete;
  UploadSession& operator=(const UploadSession&) = delete;

  const UpgradeTarget& Target() const { return target_; }
  // Read on the GUI thread; the thread may be changing it meanwhile only while
  // blocks go out.
  const TransferState& State() const { return state_; }
  // The final wait or another wait of the transfer runs.
  bool Waiting() const { return transfer_.Waiting(); }

  // The calls into the upload.
  void SetFirmwarePath(const std::string& path);
  void ResetState();
  // The write request (the upload begins); 0, or -1 when it could not go.
  int Start();
  void OnDatagram(std::span<const uint8_t> datagram, uint32_t sourceHostOrder);
  void OnTimer(int timerId);
  // The user cancelled: no bytes count as sent.
  void ForgetBytesSent();

  // The process's TFTP read notifications go to window, for this session, from
  // now on (another session's thread stops first).
  void TakeTftp(CDialog& window);
  // They go nowhere any more, if they came here (the window goes); the thread
  // ends first.
  void ReleaseTftp();
  // One datagram of the socket behind a notification's message to the upload.
  void OnTftpReadable(int message);
  // The thread ends and what it left for the window is applied (an ERROR it
  // ended on answered); the upload goes on without it.
  void StopThread();
  // The thread ends and what it left is dropped (the network layer goes away).
  void EndThread();
  bool ThreadRunning() const { return thread_.Running(); }

 private:
  template <class F>
  void Call(F call);
  void StartThreadIfInFlight();

  UpgradeTarget target_;
  TransferState state_;
  TransferThread thread_;
  TftpTransfer transfer_;
  Transport* transport_;
  CDialog* tftpWindow_ = nullptr;  // while this session gets the notifications
};

}  // namespace quorix
