// The management protocol's option types.
#pragma once

#include <cstdint>

namespace quorix {

enum Option : uint16_t {
  kOptProductName = 1,
  kOptSystemName = 2,
  kOptLocation = 3,
  kOptIpAddress = 4,
  kOptSubnetMask = 5,
  kOptGateway = 6,
  kOpt7 = 7,
  kOptNewPassword = 8,
  kOptPassword = 9,
  kOptIpMode = 10,
  kOpt21 = 21,
  kOptGroupInterval = 22,
  kOpt24 = 24,
  kOpt26 = 26,
  kOptUpgradeWaitA = 27,
  kOptUpgradeWaitB = 28,
  kOptDeviceMessage = 30,
  kOptSettable = 129,
};

}  // namespace quorix
