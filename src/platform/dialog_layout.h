// Where the controls of a resizable window go when it is larger or smaller than
// its template: each edge moves by its anchor's share of the size change.
#pragma once

#include "platform/dialog_template.h"

namespace quorix {

struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const PixelRect&) const = default;
};

// A control's rectangle at the template's size, placed for a window dw pixels
// wider and dh pixels taller (either may be negative). The left and top edges
// move by anchor.x and anchor.y percent of the change, the right and bottom
// edges by anchor.x + anchor.cx and anchor.y + anchor.cy percent, so neighbours
// that share a percentage stay exactly aligned.
PixelRect AnchoredRect(const PixelRect& atDefault, const Anchor& anchor, int dw, int dh);

// The largest shrink of the window's height (a dh of zero or below) that leaves
// a control whose height grows by `percent` of the change at least minHeight
// high; 0 when the control does not follow the height or has no room to give.
int MostHeightShrink(int heightAtDefault, int minHeight, int percent);

}  // namespace quorix
