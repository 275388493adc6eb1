// Dialog units to pixels with the dialog font's metrics: a horizontal unit is a
// quarter of the average letter width, a vertical unit an eighth of the
// character height.
#pragma once

#include <QFont>
#include <QRect>

#include "platform/dialog_template.h"

namespace quorix {

struct DialogUnits {
  int baseX = 4;  // average letter width in pixels
  int baseY = 8;  // character height in pixels

  static DialogUnits ForFont(const QFont& font);
  int X(int dlu) const { return (dlu * baseX + 2) / 4; }
  int Y(int dlu) const { return (dlu * baseY + 4) / 8; }
  QRect Rect(const DluRect& r) const { return QRect(X(r.x), Y(r.y), X(r.cx), Y(r.cy)); }
};

// The dialog's font from its template.
QFont DialogFont(const DialogTemplate& tmpl);

}  // namespace quorix
