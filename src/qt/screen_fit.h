// Where a window's frame goes so that all of it, title bar first, shows within a
// screen's available area.
#pragma once

#include <QPoint>
#include <QRect>

namespace quorix {

// The top-left corner for a frame placed at frame.topLeft(): moved the least
// that brings it inside area; a frame larger than area keeps its top and left
// edges inside.
QPoint FramePlacedWithin(const QRect& frame, const QRect& area);

}  // namespace quorix
