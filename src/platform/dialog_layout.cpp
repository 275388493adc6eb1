#include "platform/dialog_layout.h"

namespace quorix {
namespace {

// Rounds towards minus infinity, so an edge moves the same way for a growing and
// a shrinking window.
int Share(int change, int percent) {
  const int product = change * percent;
  return product >= 0 ? product / 100 : -((-product + 99) / 100);
}

}  // namespace

PixelRect AnchoredRect(const PixelRect& r, const Anchor& a, int dw, int dh) {
  const int left = r.x + Share(dw, a.x);
  const int right = r.x + r.width + Share(dw, a.x + a.cx);
  const int top = r.y + Share(dh, a.y);
  const int bottom = r.y + r.height + Share(dh, a.y + a.cy);
  return {left, top, right > left ? right - left : 0, bottom > top ? bottom - top : 0};
}

int MostHeightShrink(int heightAtDefault, int minHeight, int percent) {
  if (percent <= 0 || heightAtDefault <= minHeight) return 0;
  // The smallest dh (<= 0) with heightAtDefault + dh * percent / 100 >= minHeight.
  const int room = heightAtDefault - minHeight;
  return -(room * 100 / percent);
}

}  // namespace quorix
