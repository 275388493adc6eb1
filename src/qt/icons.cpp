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

}  // namespace quorix
