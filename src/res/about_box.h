// The About box: the ids of its controls, its texts and its template.
#pragma once

#include "platform/dialog_template.h"

namespace quorix {

inline constexpr int kAboutDialogResource = 100;
inline constexpr int kIdAboutVersion = 1115;
inline constexpr int kIdAboutNotice = 1117;
inline constexpr const char* kAboutVersionText = "Quorix Management Utility Version 1.17";
inline constexpr const char* kAboutNoticeText = "Copyright (C) Quorix developers";

const DialogTemplate& AboutBoxTemplate();

}  // namespace quorix
