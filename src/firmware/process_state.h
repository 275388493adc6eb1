// The firmware layer's process-wide state: the switch the running upgrade is
// aimed at, the upload's transfer state, the upgrade dialogs opened so far, the
// verification after an upload and whether uploads send on a thread of their
// own. Each lives for the whole run; tests reset them with ResetProcessState().
#pragma once

#include <memory>
#include <vector>

namespace quorix {

struct UpgradeTarget;
struct TransferState;
class Firmware_Upgrade;
class UpgradeVerification;

UpgradeTarget& CurrentUpgradeTarget();
TransferState& CurrentTransfer();
// Ended dialogs are released at the next opening.
std::vector<std::unique_ptr<Firmware_Upgrade>>& FirmwareDialogs();
UpgradeVerification& Verification();
// The upload's state is the process's, so one dialog at a time reads it on a
// thread: the one the TFTP read notifications go to.
struct UploadOwners {
  Firmware_Upgrade* tftpWindow = nullptr;  // gets the TFTP read notifications
  Firmware_Upgrade* thread = nullptr;      // its upload runs on its thread
  int calls = 0;  // calls into the upload's state under way on the GUI thread
};
UploadOwners& CurrentUploadOwners();
// Off by default: the dialog then runs its upload on the GUI thread alone. Only
// for a GUI dispatcher that queues (transfer_thread.h).
void UseTransferThread(bool use);
bool TransferThreadInUse();

}  // namespace quorix
