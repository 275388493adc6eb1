#include "qt/dialog_units.h"

#include <QFontMetrics>

namespace quorix {

DialogUnits DialogUnits::ForFont(const QFont& font) {
  QFontMetrics m(font);
  DialogUnits u;
  // The average width of the 52 letters, rounded as the templates' own
  // platform does; the font's declared average is often narrower than its
  // text, which then no longer fits the controls.
  const int letters =
      m.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  u.baseX = std::max(1, (letters / 26 + 1) / 2);
  u.baseY = std::max(1, m.height());
  return u;
}

QFont DialogFont(const DialogTemplate& tmpl) {
  QFont font(QString::fromStdString(tmpl.fontFace));
  font.setPointSize(tmpl.fontPoints > 0 ? tmpl.fontPoints : 8);
  return font;
}

}  // namespace quorix
