// The icon resources (ids 129, 130, 183, 186, 188) from the skin's resources.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace quorix {

QIcon IconFor(int iconId);
QPixmap PixmapFor(int iconId);

}  // namespace quorix
