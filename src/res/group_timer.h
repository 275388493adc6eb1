// "Group Interval": the ids of its controls and its template.
#pragma once

#include "platform/dialog_template.h"

namespace quorix {

inline constexpr int kGroupTimerResource = 159;
inline constexpr int kIdGroupTimerValue = 1136;

const DialogTemplate& GroupTimerTemplate();

}  // namespace quorix
