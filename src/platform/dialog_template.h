// Dialog resources as plain tables: controls by id, kind, text, a rectangle in
// dialog units and style bits. The Qt skin builds widgets from them; the core
// model (CDialog) keeps each control's state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorix {

enum class ControlKind {
  PushButton,
  DefPushButton,
  AutoRadio,
  Edit,
  GroupBox,
  Label,
  Icon,
  IpAddress,
  ListView,
};

enum ControlStyle : uint32_t {
  kStyleReadOnly = 1u << 0,
  kStylePassword = 1u << 1,
  kStyleDisabled = 1u << 2,
  kStyleHidden = 1u << 3,
  kStyleCentered = 1u << 4,
  kStyleAutoHScroll = 1u << 5,
  kStyleBorder = 1u << 6,
  kStyleMultiline = 1u << 7,
  kStyleMyEdit = 1u << 8,    // a password box the skin builds as a CMyEdit
  kStyleProgress = 1u << 9,  // a label whose text (0 to 100) the skin draws as a progress bar
};

// Ids of the standard buttons.
inline constexpr int kIdOkButton = 1;
inline constexpr int kIdCancelButton = 2;
// Controls without an id of their own.
inline constexpr int kNoId = -1;

struct DluRect {
  int x = 0, y = 0, cx = 0, cy = 0;
};

// How a control follows a resizable window: the percentage of the window's
// extra width and height added to its x, y, width and height. All zero keeps it
// where the template puts it.
struct Anchor {
  int x = 0, y = 0, cx = 0, cy = 0;
};

struct ControlTemplate {
  int id = kNoId;
  ControlKind kind = ControlKind::Label;
  std::string text;
  DluRect rect;
  uint32_t style = 0;
  int limit = 0;   // edit text limit in characters; 0 = none
  int iconId = 0;  // for Icon controls
  Anchor anchor;
};

// A key that runs a command of the window wherever the focus is in it (unless
// the focused control takes the key itself), in the desktop's key notation
// ("F5", "Delete", "Ctrl+C").
struct Accelerator {
  std::string keys;
  int command = 0;
};

// How Enter and Escape behave in a dialog.
enum class KeyRule {
  Standard,         // Enter presses the default button, Escape cancels
  ToFocusedControl  // both go to the focused control and do nothing else
};

struct DialogTemplate {
  int id = 0;
  std::string title;
  std::string fontFace = "Arial";
  int fontPoints = 8;
  int cx = 0, cy = 0;  // dialog units
  std::vector<ControlTemplate> controls;
  KeyRule keys = KeyRule::Standard;
  bool minimizeBox = false;
  // Resizable windows move and size their controls by their anchors; the
  // template's size is the default.
  bool resizable = false;
  std::vector<Accelerator> accelerators;
};

struct MenuItemTemplate {
  int id = 0;  // 0 for a popup
  std::string text;
  std::vector<MenuItemTemplate> children;
  bool rightAligned = false;
  char mnemonic = 0;     // the letter of text that Alt (or the open menu) takes
  std::string shortcut;  // a key shown beside the item that runs it, e.g. "Ctrl+S"
};

}  // namespace quorix
