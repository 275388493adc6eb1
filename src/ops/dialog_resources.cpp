/*
 * Builds the fixed layouts of four dialogs as plain data. Small helpers fill in the common kinds
 * of control, a Make function assembles each dialog, and the public accessors build a template on
 * first use and return that same object from then on. The control ids tie a layout to its dialog
 * class, which reads and handles the controls through them, so an id must match on both sides.
 */
#include "ops/dialog_resources.h"

namespace quorix {

namespace {

constexpr uint32_t kEditStyle = kStyleBorder | kStyleAutoHScroll;
// Used for the password boxes of the two dialogs that send keys to the focused control; the DHCP
// refresh box takes kStylePassword without kStyleMyEdit.
constexpr uint32_t kMyEditStyle = kEditStyle | kStylePassword | kStyleMyEdit;

ControlTemplate Label(int id, const char* text, DluRect r) {
  return ControlTemplate{id, ControlKind::Label, text, r, 0, 0, 0};
}
// The limit is the number of characters the box accepts; the read-only boxes, which take no
// typing, pass 0.
ControlTemplate Edit(int id, DluRect r, uint32_t style, int limit) {
  return ControlTemplate{id, ControlKind::Edit, "", r, style, limit, 0};
}
ControlTemplate IpBox(int id, DluRect r, uint32_t style = 0) {
  return ControlTemplate{id, ControlKind::IpAddress, "", r, style, 0, 0};
}
// One helper serves push buttons, default buttons and radio buttons, since they differ only in
// kind.
ControlTemplate Button(int id, ControlKind kind, const char* text, DluRect r) {
  return ControlTemplate{id, kind, text, r, 0, 0, 0};
}

// Rows are 17 units apart, and a label sits 2 units below the top of its box so that their texts
// line up: label at 10 and box at 8, then 27 and 25. The IP mode group and the Cancel button both
// end at x = 390 (312 + 78 and 334 + 56), which leaves the 8-unit margin of the left side within
// the width of 398. A new row has to keep clear of the buttons at y = 104.
DialogTemplate MakeConfigurationSet() {
  DialogTemplate t;
  t.id = 131;
  t.title = "Configuration setting";
  t.fontFace = "Arial";
  t.fontPoints = 8;
  t.cx = 398;
  t.cy = 127;
  // This goes with the dialog class's empty OnOK and OnCancel. Its Cancel button therefore has an
  // id of its own instead of kIdCancelButton.
  t.keys = KeyRule::ToFocusedControl;
  // Left column: identity and addresses; middle: names and password; right: IP mode.
  t.controls = {
      Label(kIdCfgProductNameLabel, "Product name", {8, 10, 52, 8}),
      Edit(kIdCfgProductName, {62, 8, 84, 13}, kEditStyle | kStyleReadOnly, 0),
      Label(kIdCfgMacLabel, "MAC Address", {8, 27, 52, 8}),
      Edit(kIdCfgMac, {62, 25, 84, 13}, kEditStyle | kStyleReadOnly, 0),
      Label(kIdCfgIpAddressLabel, "IP Address", {8, 44, 52, 8}),
      IpBox(kIdCfgIpAddress, {62, 42, 84, 13}),
      Label(kIdCfgSubnetMaskLabel, "Subnet mask", {8, 61, 52, 8}),
      IpBox(kIdCfgSubnetMask, {62, 59, 84, 13}),
      Label(kIdCfgGatewayLabel, "Gateway", {8, 78, 52, 8}),
      IpBox(kIdCfgGateway, {62, 76, 84, 13}),
      Label(kIdCfgTrapToLabel, "Set trap to", {8, 95, 52, 8}),
      IpBox(kIdCfgTrapTo, {62, 93, 84, 13}),
      Label(kIdCfgSystemNameLabel, "System name", {158, 10, 52, 8}),
      Edit(kIdCfgSystemName, {212, 8, 90, 13}, kEditStyle, 15),
      Label(kIdCfgLocationLabel, "Location", {158, 27, 52, 8}),
      Edit(kIdCfgLocation, {212, 25, 90, 13}, kEditStyle, 30),
      Label(kIdCfgGroupIntervalLabel, "Group Interval", {158, 44, 52, 8}),
      Edit(kIdCfgGroupInterval, {212, 42, 40, 13}, kEditStyle, 4),
      Label(kIdCfgPasswordLabel, "Password", {158, 61, 52, 8}),
      Edit(kIdCfgPassword, {212, 59, 90, 13}, kMyEditStyle, kPasswordLimit),
      ControlTemplate{
          kIdCfgIpModeGroup, ControlKind::GroupBox, "IP Mode", {312, 6, 78, 62}, 0, 0, 0},
      Button(kIdCfgStatic, ControlKind::AutoRadio, "Static", {322, 19, 60, 10}),
      Button(kIdCfgDhcp, ControlKind::AutoRadio, "DHCP", {322, 34, 60, 10}),
      Button(kIdCfgBootp, ControlKind::AutoRadio, "Bootp", {322, 49, 60, 10}),
      Button(kIdCfgSet, ControlKind::PushButton, "Set", {270, 104, 56, 15}),
      Button(kIdCfgCancel, ControlKind::PushButton, "Cancel", {334, 104, 56, 15}),
  };
  return t;
}

// Rows are 19 units apart here (labels at 10, 29 and 48). The three boxes share one limit, so a
// new password that fits its box can also be typed in full into the confirm box.
DialogTemplate MakeChangePassword() {
  DialogTemplate t;
  t.id = 132;
  t.title = "Password_change";
  t.fontFace = "Arial";
  t.fontPoints = 8;
  t.cx = 370;
  t.cy = 74;
  t.keys = KeyRule::ToFocusedControl;
  // The current password comes first, as the user types it first.
  t.controls = {
      Label(kIdPwdOriginalLabel, "Original password", {10, 10, 70, 8}),
      Edit(kIdPwdOriginal, {84, 8, 120, 13}, kMyEditStyle, kPasswordLimit),
      Label(kIdPwdNewLabel, "New password", {10, 29, 70, 8}),
      Edit(kIdPwdNew, {84, 27, 120, 13}, kMyEditStyle, kPasswordLimit),
      Label(kIdPwdConfirmLabel, "Confirm password", {10, 48, 70, 8}),
      Edit(kIdPwdConfirm, {84, 46, 120, 13}, kMyEditStyle, kPasswordLimit),
      Button(kIdPwdSet, ControlKind::PushButton, "Set", {290, 12, 60, 15}),
      Button(kIdPwdCancel, ControlKind::PushButton, "Cancel", {290, 40, 60, 15}),
  };
  return t;
}

DialogTemplate MakeDhcpRefresh() {
  DialogTemplate t;
  t.id = 160;
  t.title = "DHCP Refresh";
  t.fontFace = "System";
  t.fontPoints = 10;
  t.cx = 153;
  t.cy = 57;
  // With the standard keys Cancel can use kIdCancelButton, which the dialog's OnCommand leaves to
  // CDialog. Apply has its own id and is handled before that.
  t.keys = KeyRule::Standard;
  t.controls = {
      Label(kNoId, "Password", {10, 12, 40, 10}),
      Edit(kIdDhcpPassword, {54, 10, 88, 14}, kEditStyle | kStylePassword, kPasswordLimit),
      Button(kIdDhcpApply, ControlKind::DefPushButton, "Apply", {14, 34, 56, 14}),
      Button(kIdCancelButton, ControlKind::PushButton, "Cancel", {84, 34, 56, 14}),
  };
  return t;
}

DialogTemplate MakeGroupTimer() {
  DialogTemplate t;
  // The resource id is a shared constant here, where the other templates write the number in
  // place.
  t.id = kGroupTimerResource;
  t.title = "Group Interval";
  t.fontFace = "System";
  t.fontPoints = 10;
  t.cx = 119;
  t.cy = 85;
  t.keys = KeyRule::Standard;
  // The hint is built without Label() because that helper passes no style, and its two lines need
  // kStyleMultiline. Four characters are enough for the highest interval, 1225.
  t.controls = {
      ControlTemplate{kNoId,
                      ControlKind::Label,
                      "Disable : 0\nEnable  : 120-1225 ",
                      {14, 10, 63, 19},
                      kStyleMultiline,
                      0,
                      0},
      Label(kNoId, "Group Interval", {13, 37, 47, 13}),
      Edit(kIdGroupTimerValue, {60, 36, 46, 14}, kEditStyle, 4),
      Button(kIdOkButton, ControlKind::DefPushButton, "OK", {13, 58, 39, 14}),
      Button(kIdCancelButton, ControlKind::PushButton, "Cancel", {68, 58, 38, 14}),
  };
  return t;
}

}  // namespace

// The static local is built once, on the first call, and lives until the program exits, so a
// dialog may hold on to the reference. The other three accessors work the same way.
const DialogTemplate& ConfigurationSetTemplate() {
  static const DialogTemplate t = MakeConfigurationSet();
  return t;
}

const DialogTemplate& ChangePasswordTemplate() {
  static const DialogTemplate t = MakeChangePassword();
  return t;
}

const DialogTemplate& DhcpRefreshTemplate() {
  static const DialogTemplate t = MakeDhcpRefresh();
  return t;
}

const DialogTemplate& GroupTimerTemplate() {
  static const DialogTemplate t = MakeGroupTimer();
  return t;
}

}  // namespace quorix
