#include "qt/icons.h"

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
  return QIcon(PathFor(iconId));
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
