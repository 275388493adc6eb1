// The firmware layer's process-wide state: the switch the running upgrade is
// aimed at, the upload's transfer state, the upgrade dialogs opened so far, the
// verification after an upload and whether uploads send on a thread of their own. Each lives for
// the whole run; tests reset them with ResetProcessState().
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
// Off by default: the dialog then runs its upload on the GUI thread alone. Only
// for a GUI dispatcher that queues (transfer_thread.h).
void UseTransferThread(bool use);
bool TransferThreadInUse();

}  // namespace quorix
