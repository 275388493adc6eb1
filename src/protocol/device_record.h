// One switch's state. The layout is also the Monitor List file's record format
// (292 bytes, little-endian integers, zero-terminated texts), so every offset is
// pinned below.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace quorix {

inline constexpr uint32_t kHandAddedSignature = 0x01945AE0;
inline constexpr uint16_t kLoaderMode = 100;

enum IpMode : uint16_t { kIpStatic = 0, kIpDhcp = 1, kIpBootp = 2, kIpNotReported = 3 };

struct DeviceRecord {
  uint32_t signature;
  char macText[16];
  char productName[41];
  char systemName[21];
  char location[31];
  char groupIntervalText[6];
  char ipText[20];
  char maskText[20];
  char gatewayText[20];
  char password[21];
  char newPassword[24];
  uint32_t ipAddress;   // host order
  uint32_t subnetMask;  // host order
  uint32_t gateway;     // host order
  int32_t groupInterval;
  uint16_t option21Value;
  uint8_t padding[2];
  uint32_t aliveState;
  uint32_t missedPolls;
  int32_t notAliveLogged;
  uint32_t answered;
  uint16_t lastCommand;
  uint16_t versionMajor;
  uint16_t versionRevision;
  uint16_t versionMinor;
  uint16_t loaderMode;
  uint16_t ipMode;
  uint32_t settableOptions[4];
  uint16_t upgradeWaitA;
  uint16_t upgradeWaitB;
};

static_assert(std::is_standard_layout_v<DeviceRecord>);
static_assert(std::is_trivially_copyable_v<DeviceRecord>);
static_assert(sizeof(DeviceRecord) == 292);
static_assert(offsetof(DeviceRecord, signature) == 0);
static_assert(offsetof(DeviceRecord, macText) == 4);
static_assert(offsetof(DeviceRecord, productName) == 20);
static_assert(offsetof(DeviceRecord, systemName) == 61);
static_assert(offsetof(DeviceRecord, location) == 82);
static_assert(offsetof(DeviceRecord, groupIntervalText) == 113);
static_assert(offsetof(DeviceRecord, ipText) == 119);
static_assert(offsetof(DeviceRecord, maskText) == 139);
static_assert(offsetof(DeviceRecord, gatewayText) == 159);
static_assert(offsetof(DeviceRecord, password) == 179);
static_assert(offsetof(DeviceRecord, newPassword) == 200);
static_assert(offsetof(DeviceRecord, ipAddress) == 224);
static_assert(offsetof(DeviceRecord, subnetMask) == 228);
static_assert(offsetof(DeviceRecord, gateway) == 232);
static_assert(offsetof(DeviceRecord, groupInterval) == 236);
static_assert(offsetof(DeviceRecord, option21Value) == 240);
static_assert(offsetof(DeviceRecord, padding) == 242);
static_assert(offsetof(DeviceRecord, aliveState) == 244);
static_assert(offsetof(DeviceRecord, missedPolls) == 248);
static_assert(offsetof(DeviceRecord, notAliveLogged) == 252);
static_assert(offsetof(DeviceRecord, answered) == 256);
static_assert(offsetof(DeviceRecord, lastCommand) == 260);
static_assert(offsetof(DeviceRecord, versionMajor) == 262);
static_assert(offsetof(DeviceRecord, versionRevision) == 264);
static_assert(offsetof(DeviceRecord, versionMinor) == 266);
static_assert(offsetof(DeviceRecord, loaderMode) == 268);
static_assert(offsetof(DeviceRecord, ipMode) == 270);
static_assert(offsetof(DeviceRecord, settableOptions) == 272);
static_assert(offsetof(DeviceRecord, upgradeWaitA) == 288);
static_assert(offsetof(DeviceRecord, upgradeWaitB) == 290);

// The x86 and ARM hosts we build for are little-endian, so the in-memory record
// is the file record byte for byte.
static_assert(std::endian::native == std::endian::little);

}  // namespace quorix

namespace quorix {
// Bit `bit` of the settable-option bitmap (word bit / 32). Option n is bit n - 1;
// bit 32 allows the three-way IP mode choice.
inline bool HasSettableBit(const DeviceRecord& r, unsigned bit) {
  return bit < 128 && (r.settableOptions[bit / 32] >> (bit % 32) & 1u) != 0;
}
}  // namespace quorix
