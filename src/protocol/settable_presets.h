// Which options a switch takes before it says so itself.
#pragma once

#include "protocol/device_record.h"

namespace quorix {

// The settable-option presets that a reply's revision implies (rev 1: options
// 1-9, rev 2: options 1-10, else none until option 129).
void PresetSettableOptions(DeviceRecord& r);

}  // namespace quorix
