// The options of the change requests, written in the wire order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "protocol/device_record.h"

namespace quorix {

// The IP mode change code of a change request.
enum IpModeChange : int { kChangeNone = 0, kChangeToStatic = 1, kChangeToDynamic = 2 };

// The options of a configuration or DHCP refresh request, in the wire order.
// Says what was written: the length, and the address the switch is asked to
// take when option 4 went (reply handling finds the moved switch by it).
struct SetOptionsWritten {
  size_t length = 0;
  bool wroteIpAddress = false;
  uint32_t ipAddress = 0;  // the record's address, host order
};
SetOptionsWritten BuildSetOptions(std::span<uint8_t> out, DeviceRecord record, int change);

// Option 9 (current password) when bit 8 allows it, then option 8 (new password)
// when it is not empty and bit 7 allows it. Returns the bytes written.
size_t BuildPasswordOptions(std::span<uint8_t> out, const DeviceRecord& record);

// Whether the switch's settable bitmap lets a change request carry the option
// (its bit in the option table); never for an option that is never sent.
bool AllowsOption(const DeviceRecord& r, uint16_t type);

// Appends one text option; false when out has no room.
bool WriteTextOption(std::span<uint8_t> out, size_t& pos, uint16_t type, std::string_view text);

}  // namespace quorix
