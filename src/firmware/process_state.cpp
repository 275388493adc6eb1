/*
 * Keeps the firmware layer's shared state, mostly in function-local statics built on first use and
 * handed out by reference, so that callers change them in place.
 */
#include "firmware/process_state.h"

#include "firmware/firmware_upgrade.h"
#include "firmware/upgrade_verification.h"

namespace quorix {

std::string& FirmwarePathKept() {
  static std::string path;
  return path;
}

// Destroying the vector deletes the dialogs, which needs the complete Firmware_Upgrade type.
std::vector<std::unique_ptr<Firmware_Upgrade>>& FirmwareDialogs() {
  static std::vector<std::unique_ptr<Firmware_Upgrade>> dialogs;
  return dialogs;
}

UploadSession*& TftpSession() {
  static UploadSession* session = nullptr;
  return session;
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
