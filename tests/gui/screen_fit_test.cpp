// Where a window's frame goes on a screen's available area.
#include <gtest/gtest.h>

#include "qt/screen_fit.h"

namespace quorix {
namespace {

TEST(ScreenFitTest, TheFrameIsMovedTheLeastIntoTheArea) {
  const QRect screen(0, 0, 1280, 800), belowPanel(0, 30, 1280, 770), right(1280, 0, 1024, 768);
  struct Case {
    QRect frame, area;
    QPoint want;
  } cases[] = {
      {{278, -11, 704, 748}, screen, {278, 0}},      // title bar above the top
      {{100, 40, 704, 748}, screen, {100, 40}},      // inside: left where it is
      {{900, 200, 704, 748}, screen, {576, 52}},     // past the right and the bottom
      {{278, 10, 704, 748}, belowPanel, {278, 30}},  // under a top panel
      {{-50, 0, 1262, 825}, screen, {0, 0}},         // larger: top and left edges inside
      {{200, -11, 704, 748}, right, {1280, 0}},      // a second screen to the right
  };
  for (const Case& c : cases)
    EXPECT_EQ(FramePlacedWithin(c.frame, c.area), c.want)
        << c.frame.x() << "," << c.frame.y() << " in " << c.area.x() << "," << c.area.y();
}

}  // namespace
}  // namespace quorix
