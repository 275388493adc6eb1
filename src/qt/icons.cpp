#include "qt/icons.h"

#include <QHash>
#include <QString>

// Resources of a static library must be registered by name.
static void InitIconResources() {
  Q_INIT_RESOURCE(icons);
}

namespace quorix {
namespace {

QString PathFor(int iconId) {
  static const bool registered = (InitIconResources(), true);
  (void)registered;
  return QStringLiteral(":/icons/icon_%1.png").arg(iconId);
}

}  // namespace

QIcon IconFor(int iconId) {
  // One icon per id for the whole run: a list asks for its row images on every
  // paint, and each new icon would add its own pixmaps to the pixmap cache.
  static QHash<int, QIcon> icons;
  auto it = icons.find(iconId);
  if (it == icons.end()) it = icons.insert(iconId, QIcon(PathFor(iconId)));
  return *it;
}

QPixmap PixmapFor(int iconId) {
  return QPixmap(PathFor(iconId));
}

QString IconDescription(int iconId) {
  switch (iconId) {
    case 129:
      return QStringLiteral("Arrow down");
    case 130:
      return QStringLiteral("Arrow up");
    case 183:
      return QStringLiteral("Quorix Management Utility icon");
    case 186:
      return QStringLiteral("Warning");
    case 188:
      return QStringLiteral("Not alive");
    default:
      return QStringLiteral("Icon");
  }
}

}  // namespace quorix
