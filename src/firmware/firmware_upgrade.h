// The main window's "Upgrade firmware" button (1042).
//
// What the main window routes here:
// - nothing for the TFTP sockets: their read messages (33276 + 4i) are delivered to
//   the upgrade dialog's own window procedure, which the dialog attaches; the main
//   window's procedure leaves those numbers alone;
// - its timer kVerifyTimerId (20, upgrade_verification.h): pass the tick to
//   OnVerificationTimer.
#pragma once

#include <memory>
#include <vector>

#include "devices/device_tables.h"
#include "firmware/firmware_upgrade_dialog.h"
#include "firmware/upgrade_verification.h"

namespace quorix {

// Selection check, preconditions, then the modeless "Firmware Upgrade" dialog.
void OpenFirmwareUpgrade();

// The checks before the dialog opens, on r, selected in a list of rows rows over
// table: duplicate address, then a local address in r's subnet. 0 to go on, -1
// after the message was shown (owner: the main window).
int CheckUpgradePreconditions(const DeviceRecord& r, const DeviceTable& table, int rows);

// Ends every upgrade dialog's transfer thread, dropping what it left (before the
// network layer it reads goes away).
void EndTransferThreads();

}  // namespace quorix
