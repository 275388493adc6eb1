/*
 * Describes a small dialog with one address box; a lambda fills the template once, and later calls
 * return the same object.
 */
#include "res/add_remote_ip.h"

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
    // Apply carries the shared OK id, so code must go by the id and not by the caption.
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

}  // namespace quorix
