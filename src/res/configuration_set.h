// "Configuration setting": the ids of its controls and its template.
#pragma once

#include "platform/dialog_template.h"

namespace quorix {

enum ConfigurationSetId : int {
  kIdCfgProductName = 1024,
  kIdCfgMac = 1028,
  kIdCfgIpAddress = 1033,
  kIdCfgSubnetMask = 1036,
  kIdCfgGateway = 1034,
  kIdCfgSystemName = 1027,
  kIdCfgLocation = 1031,
  kIdCfgGroupInterval = 1032,
  kIdCfgPassword = 1022,
  kIdCfgStatic = 1130,
  kIdCfgDhcp = 1131,
  kIdCfgBootp = 1138,
  kIdCfgTrapTo = 1035,
  kIdCfgSet = 1011,
  kIdCfgCancel = 1015,
  kIdCfgProductNameLabel = 1115,
  kIdCfgMacLabel = 1116,
  kIdCfgIpAddressLabel = 1117,
  kIdCfgSubnetMaskLabel = 1118,
  kIdCfgGatewayLabel = 1119,
  kIdCfgTrapToLabel = 1120,
  kIdCfgSystemNameLabel = 1121,
  kIdCfgIpModeGroup = 1122,
  kIdCfgLocationLabel = 1127,
  kIdCfgPasswordLabel = 1128,
  // The label is hidden with its box when the group interval option is off, so
  // it needs an id of its own.
  kIdCfgGroupIntervalLabel = 1139,
};

const DialogTemplate& ConfigurationSetTemplate();

}  // namespace quorix
