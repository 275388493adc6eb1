/*
 * Describes the firmware dialog: the device's address and MAC, the file and password to enter, and
 * the upload's state and progress. The template is built once by a lambda, laid-out controls first
 * and empty ones after, and then shared as a constant.
 */
#include "res/firmware_upgrade.h"

namespace quorix {

const DialogTemplate& FirmwareUpgradeTemplate() {
  static const DialogTemplate tmpl = [] {
    DialogTemplate t;
    t.title = "Firmware Upgrade";
    t.fontFace = "Arial";
    t.fontPoints = 8;
    t.cx = 245;
    t.cy = 172;
    t.keys = KeyRule::ToFocusedControl;
    using K = ControlKind;
    // The password limit is this dialog's own constant. It equals the 12 of the other password
    // boxes but does not follow it, so a change of length has to be made in both places. The
    // progress label starts hidden at "0", in the strip from 128 to 138 between the state box and
    // the group's lower edge at 144.
    t.controls = {
        {kIdFwDeviceGroup, K::GroupBox, "Device Information", {7, 5, 231, 50}},
        {kIdFwDeviceIpLabel, K::Label, "      Device IP", {12, 20, 72, 8}},
        {kIdFwDeviceIp, K::Edit, "", {88, 18, 140, 12}, kStyleReadOnly | kStyleBorder},
        {kIdFwDeviceMacLabel, K::Label, "     Device Mac", {12, 37, 72, 8}},
        {kIdFwDeviceMac, K::Edit, "", {88, 35, 140, 12}, kStyleReadOnly | kStyleBorder},
        {kIdFwSettingGroup, K::GroupBox, "Upgrade Setting", {7, 60, 231, 84}},
        {kIdFwPathLabel, K::Label, "      Firmware Path", {12, 76, 72, 8}},
        {kIdFwPath, K::Edit, "", {88, 74, 100, 12}, kStyleBorder | kStyleAutoHScroll},
        {kIdFwBrowse, K::DefPushButton, "Browse", {192, 73, 40, 14}},
        {kIdFwPasswordLabel, K::Label, "      Password", {12, 95, 72, 8}},
        {kIdFwPassword,
         K::Edit,
         "",
         {88, 93, 100, 12},
         kStylePassword | kStyleMyEdit | kStyleBorder | kStyleAutoHScroll,
         kFirmwarePasswordMax},
        {kIdFwStateLabel, K::Label, "      Upgrade State", {12, 114, 72, 8}},
        {kIdFwState,
         K::Edit,
         "",
         {88, 112, 144, 12},
         kStyleReadOnly | kStyleBorder | kStyleAutoHScroll},
        {kIdFwProgress, K::Label, "0", {88, 128, 144, 10}, kStyleHidden | kStyleProgress},
        {kIdFwStart, K::PushButton, "Start", {128, 150, 50, 14}},
        {kIdFwCancel, K::PushButton, "Cancel", {188, 150, 50, 14}},
    };
    // Static controls of the resource that carry no text and do nothing.
    for (int id : {1094, 1095, 1096, 1097, 1099, 1100, 1101, 1102, 1105, 1106, 1124, 1125})
      t.controls.push_back({id, K::Label, "", {0, 0, 0, 0}});
    return t;
  }();
  return tmpl;
}

}  // namespace quorix
