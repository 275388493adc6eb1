#include "devices/add_remote_ip_dialog.h"

#include <cstring>

#include "devices/device_tables.h"
#include "ops/validation.h"
#include "platform/message_box.h"
#include "protocol/bytes.h"
#include "protocol/mgmt.h"

namespace quorix {

const DialogTemplate& AddRemoteIpTemplate() {
  static const DialogTemplate tmpl = [] {
    DialogTemplate t;
    t.id = kIdRemoteIpDialog;
    t.title = "Remote IP";
    t.fontFace = "Arial";
    t.fontPoints = 8;
    t.cx = 232;
    t.cy = 59;
    t.controls = {
        {kIdRemoteIpLabel, ControlKind::Label, "IP Address", {7, 15, 66, 10}, kStyleCentered},
        {kIdRemoteIpAddress, ControlKind::IpAddress, "", {78, 13, 128, 12}},
        {kIdOkButton, ControlKind::DefPushButton, "Apply", {19, 40, 72, 12}},
        {kIdCancelButton, ControlKind::PushButton, "Cancel", {136, 40, 72, 12}},
    };
    return t;
  }();
  return tmpl;
}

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
