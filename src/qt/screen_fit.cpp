#include "qt/screen_fit.h"

#include <algorithm>

namespace quorix {

QPoint FramePlacedWithin(const QRect& frame, const QRect& area) {
  QPoint to = frame.topLeft();
  to.setX(std::min(to.x(), area.x() + area.width() - frame.width()));
  to.setY(std::min(to.y(), area.y() + area.height() - frame.height()));
  // The title bar and the left edge win over the bottom and right ones.
  to.setX(std::max(to.x(), area.x()));
  to.setY(std::max(to.y(), area.y()));
  return to;
}

}  // namespace quorix
