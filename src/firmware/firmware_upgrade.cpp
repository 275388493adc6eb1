/*
 * Opens the firmware upgrade dialog for the selected switch once its checks pass. A refused check
 * shows its box and opens nothing. The dialog gets a copy of the device record, and
 * FirmwareDialogs() owns it beyond its end, so ended dialogs are swept out at the next opening.
 */
#include "firmware/firmware_upgrade.h"

#include <algorithm>
#include <cstdio>

#include "firmware/upgrade_target.h"
#include "net/transport.h"
#include "ops/selection_check.h"
#include "platform/box_queue.h"
#include "platform/message_box.h"
#include "protocol/bytes.h"
#include "protocol/pending_request.h"

namespace quorix {

int CheckUpgradePreconditions(const DeviceRecord& r, const DeviceTable& table, int rows) {
  CWnd* owner = MainWindowParts().window;
  // The selected row counts itself, so 1 is normal and 2 means another row has the same address.
  if (CountAddress(table, rows, r.ipAddress) >= 2) {
    MessageBox(owner, "Duplicate IP", "Error", BoxIcon::Error);
    return -1;
  }
  AddressTable addresses = Network().ReadAddressTable();
  if (addresses.error != 0) {
    char text[64];
    std::snprintf(text, sizeof text, "Nics have too much IP,ErrorID dd %d", addresses.error);
    AppMessageBox(owner, text);
    return -1;
  }
  bool sameSubnet = false;
  for (const UpgradeAddressRow& row : addresses.rows) {
    if ((r.ipAddress & row.mask) == (row.address & row.mask)) {
      sameSubnet = true;
      break;
    }
  }
  if (!sameSubnet) {
    MessageBox(owner, "The device IP and manager IP are not in the same subnet", "Error",
               BoxIcon::Error);
    return -1;
  }
  return 0;
}

void OpenFirmwareUpgrade() {
  auto& dialogs = FirmwareDialogs();
  // Not while a box of its own is open over it or waits for it.
  std::erase_if(dialogs, [](const auto& d) { return d->IsEnded() && !HasBoxFor(d.get()); });
  CWnd* owner = MainWindowParts().window;
  // One verification at a time: the pass counter and the seen flag are shared.
  if (Verification().Running()) {
    MessageBox(owner, kVerificationRunningText, "Error", BoxIcon::Error);
    return;
  }
  if (!RunSelectionCheck(false)) return;
  const DeviceSelection sel = Selection();
  DeviceRecord r = CopySelectedRecord();
  int rows = sel.inMonitorList ? MonitorRowCount() : DiscoveryRowCount();
  const DeviceTable& table = sel.inMonitorList ? MonitorTable() : DiscoveryTable();
  if (CheckUpgradePreconditions(r, table, rows) < 0) return;
  // OnInitDialog shows the MAC from this shared text, so it must be filled before Create.
  CopyField(Pending().upgradeMacText, FieldText(r.macText));
  dialogs.push_back(std::make_unique<Firmware_Upgrade>(r, sel.inMonitorList));
  dialogs.back()->Create();
}

void EndTransferThreads() {
  for (const auto& d : FirmwareDialogs()) d->EndTransferThread();
}

}  // namespace quorix
