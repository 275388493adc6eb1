#include "qt/dialog_units.h"

#include <QFontMetrics>

namespace quorix {

DialogUnits DialogUnits::ForFont(const QFont& font) {
  QFontMetrics m(font);
  DialogUnits u;
  u.baseX = std::max(1, m.averageCharWidth());
  u.baseY = std::max(1, m.height());
  return u;
}

QFont DialogFont(const DialogTemplate& tmpl) {
  QFont font(QString::fromStdString(tmpl.fontFace));
  font.setPointSize(tmpl.fontPoints > 0 ? tmpl.fontPoints : 8);
  return font;
}

}  // namespace quorix
