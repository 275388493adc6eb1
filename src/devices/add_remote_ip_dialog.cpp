/*
 * Checks the typed address before the table is touched, then rebuilds the monitor slot under the
 * table's lock and closes the dialog once the lock is released.
 */
#include "devices/add_remote_ip_dialog.h"

#include <cstring>

#include "address/address_rules.h"
#include "devices/device_tables.h"
#include "platform/message_box.h"
#include "protocol/bytes.h"
#include "protocol/mgmt.h"

namespace quorix {

void Add_remoteIP::OnOK() {
  uint32_t address = GetIpAddress(kIdRemoteIpAddress);
  if (address == 0 || !IsValidHostAddress(address)) {
    MessageBox(this, "Invalid IP address.", " Error", BoxIcon::Error);
    return;  // the dialog stays open with what was typed
  }
  if (slot_ < 0 || slot_ >= kTableSize) return;
  {
    MonitorTableLock lock(MonitorTableMutex());
    DeviceRecord& r = MonitorTable().slot[slot_];
    // Clears the whole record first, so that no counter or text of an earlier switch survives in
    // the fields not set below.
    std::memset(&r, 0, sizeof r);
    CopyField(r.ipText, DottedText(address));
    r.ipAddress = address;
    r.signature = kHandAddedSignature;
    r.aliveState = 0;
    r.notAliveLogged = -1;
  }
  EndDialog(kIdOkButton);
}

}  // namespace quorix
