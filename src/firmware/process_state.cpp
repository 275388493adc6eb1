#include "firmware/process_state.h"

#include "firmware/firmware_upgrade.h"
#include "firmware/transfer_state.h"
#include "firmware/upgrade_target.h"
#include "firmware/upgrade_verification.h"

namespace quorix {

UpgradeTarget& CurrentUpgradeTarget() {
  static UpgradeTarget target;
  return target;
}

TransferState& CurrentTransfer() {
  static TransferState state;
  return state;
}

std::vector<std::unique_ptr<Firmware_Upgrade>>& FirmwareDialogs() {
  static std::vector<std::unique_ptr<Firmware_Upgrade>> dialogs;
  return dialogs;
}

UploadOwners& CurrentUploadOwners() {
  static UploadOwners owners;
  return owners;
}

namespace {
bool transferThread = false;
}  // namespace

void UseTransferThread(bool use) {
  transferThread = use;
}

bool TransferThreadInUse() {
  return transferThread;
}

UpgradeVerification& Verification() {
  static UpgradeVerification verification;
  return verification;
}

}  // namespace quorix
