// The firmware layer's process-wide state: the switch the running upgrade is
// aimed at, the upload's transfer state, the upgrade dialogs opened so far and
// the verification after an upload. Each lives for the whole run; tests reset
// them with ResetProcessState().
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

}  // namespace quorix
