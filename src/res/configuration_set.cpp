/*
 * Describes the dialog for a device's identity, addresses, names, password and IP mode. The
 * control builders fill in the fields a control does not use, and the finished template is built
 * once and then shared as a constant.
 */
#include "res/configuration_set.h"

#include "res/control_builders.h"

namespace quorix {

namespace {

using namespace res;

// Rows in the left and middle columns are 17 units apart, with each box two units above its label:
// labels at 10, 27, 44 and so on. The last left box ends at 93 + 13 = 106, below the top of the
// buttons at 104, but it stops at x 146 and they start at 270.
DialogTemplate MakeConfigurationSet() {
  DialogTemplate t;
  // Control ids are unique only within one dialog: 1032 is the group interval box here and the Set
  // button of the password dialog.
  t.id = 131;
  t.title = "Configuration setting";
  t.fontFace = "Arial";
  t.fontPoints = 8;
  t.cx = 398;
  t.cy = 127;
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

}  // namespace

const DialogTemplate& ConfigurationSetTemplate() {
  static const DialogTemplate t = MakeConfigurationSet();
  return t;
}

}  // namespace quorix
