// Controls of a resizable window following their anchors.
#include "platform/dialog_layout.h"

#include <gtest/gtest.h>

namespace quorix {
namespace {

TEST(DialogLayout, EdgesMoveByTheirShareOfTheChange) {
  const PixelRect list{40, 20, 600, 150};
  struct Case {
    Anchor anchor;
    int dw, dh;
    PixelRect want;
  };
  const Case cases[] = {
      {{}, 300, 200, list},                               // fixed
      {{0, 0, 100, 50}, 300, 200, {40, 20, 900, 250}},    // upper list
      {{0, 50, 100, 50}, 300, 200, {40, 120, 900, 250}},  // lower list
      {{100, 100}, 300, 200, {340, 220, 600, 150}},       // bottom-right button
      {{50, 50}, 301, 201, {190, 120, 600, 150}},         // between the lists
      {{0, 0, 100, 50}, 0, -101, {40, 20, 600, 99}},      // shrinking
      {{0, 50, 100, 50}, 0, -101, {40, -31, 600, 100}},
      {{0, 0, 100, 100}, -1000, -1000, {40, 20, 0, 0}},  // never negative
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AnchoredRect(list, c.anchor, c.dw, c.dh), c.want)
        << c.anchor.x << " " << c.anchor.y << " " << c.anchor.cx << " " << c.anchor.cy << " "
        << c.dw << " " << c.dh;
  }
  // Two lists sharing the height stay exactly one above the other.
  const PixelRect upper{0, 0, 10, 100}, lower{0, 100, 10, 100};
  for (int dh : {-61, -1, 0, 1, 77}) {
    PixelRect a = AnchoredRect(upper, {0, 0, 0, 50}, 0, dh);
    PixelRect b = AnchoredRect(lower, {0, 50, 0, 50}, 0, dh);
    EXPECT_EQ(a.y + a.height, b.y) << dh;
    EXPECT_EQ(b.y + b.height, 200 + dh) << dh;
  }
}

TEST(DialogLayout, ShrinkStopsAtTheControlsMinimum) {
  EXPECT_EQ(MostHeightShrink(206, 106, 50), -200);
  EXPECT_EQ(MostHeightShrink(206, 106, 100), -100);
  EXPECT_EQ(MostHeightShrink(100, 120, 50), 0);  // already below its minimum
  EXPECT_EQ(MostHeightShrink(206, 106, 0), 0);   // does not follow the height
  const int dh = MostHeightShrink(207, 100, 50);
  EXPECT_GE(AnchoredRect({0, 0, 10, 207}, {0, 0, 0, 50}, 0, dh).height, 100);
}

}  // namespace
}  // namespace quorix
