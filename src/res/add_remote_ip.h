// "Remote IP": the ids of its controls and its template.
#pragma once

#include "platform/dialog_template.h"

namespace quorix {

inline constexpr int kIdRemoteIpDialog = 133;
inline constexpr int kIdRemoteIpLabel = 1115;
inline constexpr int kIdRemoteIpAddress = 1010;

const DialogTemplate& AddRemoteIpTemplate();

}  // namespace quorix
