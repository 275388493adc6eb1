/*
 * Describes the password prompt of a DHCP refresh, built once and then shared as a constant.
 */
#include "res/dhcp_refresh.h"

#include "res/control_builders.h"

namespace quorix {

namespace {

using namespace res;

// Apply has an id of its own while Cancel uses the shared one, so a handler for the shared OK id
// would not see Apply.
DialogTemplate MakeDhcpRefresh() {
  DialogTemplate t;
  t.id = 160;
  t.title = "DHCP Refresh";
  t.fontFace = "System";
  t.fontPoints = 10;
  t.cx = 153;
  t.cy = 57;
  t.keys = KeyRule::Standard;
  t.controls = {
      Label(kNoId, "Password", {10, 12, 40, 10}),
      Edit(kIdDhcpPassword, {54, 10, 88, 14}, kEditStyle | kStylePassword, kPasswordLimit),
      Button(kIdDhcpApply, ControlKind::DefPushButton, "Apply", {14, 34, 56, 14}),
      Button(kIdCancelButton, ControlKind::PushButton, "Cancel", {84, 34, 56, 14}),
  };
  return t;
}

}  // namespace

const DialogTemplate& DhcpRefreshTemplate() {
  static const DialogTemplate t = MakeDhcpRefresh();
  return t;
}

}  // namespace quorix
