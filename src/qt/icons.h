// The icon resources (ids 129, 130, 183, 186, 188) from the skin's resources.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace quorix {

QIcon IconFor(int iconId);
QPixmap PixmapFor(int iconId);
// What an icon shows, in words, for screen readers.
QString IconDescription(int iconId);

}  // namespace quorix
