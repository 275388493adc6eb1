// "Firmware Upgrade": the ids of its controls and its template.
#pragma once

#include "platform/dialog_template.h"

namespace quorix {

enum FirmwareUpgradeId : int {
  kIdFwDeviceIp = 1060,
  kIdFwDeviceMac = 1061,
  kIdFwPath = 1045,
  kIdFwPassword = 1070,
  kIdFwState = 1073,
  kIdFwBrowse = 1074,
  kIdFwStart = 1015,
  kIdFwCancel = 2,
  kIdFwDeviceIpLabel = 1115,
  kIdFwDeviceMacLabel = 1116,
  kIdFwPathLabel = 1117,
  kIdFwPasswordLabel = 1118,
  kIdFwStateLabel = 1119,
  kIdFwDeviceGroup = 1120,
  kIdFwSettingGroup = 1121,
  // A hidden label whose text is the upload's progress, 0 to 100; the skin draws
  // it as a progress bar beside "Upgrade State".
  kIdFwProgress = 1200,
};

inline constexpr int kFirmwarePasswordMax = 12;

const DialogTemplate& FirmwareUpgradeTemplate();

}  // namespace quorix
