// Shorthands the dialog templates build their controls with, and the length
// limit of their password boxes.
#pragma once

#include "platform/dialog_template.h"

namespace quorix {

// The password boxes of the change dialogs take at most this many characters.
inline constexpr int kPasswordLimit = 12;

namespace res {

inline constexpr uint32_t kEditStyle = kStyleBorder | kStyleAutoHScroll;
inline constexpr uint32_t kMyEditStyle = kEditStyle | kStylePassword | kStyleMyEdit;

inline ControlTemplate Label(int id, const char* text, DluRect r) {
  return ControlTemplate{id, ControlKind::Label, text, r, 0, 0, 0};
}
inline ControlTemplate Edit(int id, DluRect r, uint32_t style, int limit) {
  return ControlTemplate{id, ControlKind::Edit, "", r, style, limit, 0};
}
inline ControlTemplate IpBox(int id, DluRect r, uint32_t style = 0) {
  return ControlTemplate{id, ControlKind::IpAddress, "", r, style, 0, 0};
}
inline ControlTemplate Button(int id, ControlKind kind, const char* text, DluRect r) {
  return ControlTemplate{id, kind, text, r, 0, 0, 0};
}

}  // namespace res
}  // namespace quorix
