#include "qt/my_edit.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>

namespace quorix {

CMyEdit::CMyEdit(QWidget* parent) : QLineEdit(parent) {
  setEchoMode(QLineEdit::Password);
  // Dropping text would be a paste by other means.
  setAcceptDrops(false);
  setDragEnabled(false);
}

void CMyEdit::keyPressEvent(QKeyEvent* event) {
  // Ctrl+V, and the other paste keys of this desktop (Shift+Insert).
  const bool ctrlV = event->key() == Qt::Key_V && (event->modifiers() & Qt::ControlModifier);
  if (ctrlV || event->matches(QKeySequence::Paste)) {
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void CMyEdit::contextMenuEvent(QContextMenuEvent* event) {
  event->accept();
}

void CMyEdit::mouseDoubleClickEvent(QMouseEvent* event) {
  event->accept();
}

void CMyEdit::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
}

void CMyEdit::mousePressEvent(QMouseEvent* event) {
  // The middle button pastes the selection on X11.
  if (event->button() == Qt::MiddleButton) {
    event->accept();
    return;
  }
  QLineEdit::mousePressEvent(event);
}

void CMyEdit::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::MiddleButton) {
    event->accept();
    return;
  }
  QLineEdit::mouseReleaseEvent(event);
}

}  // namespace quorix
