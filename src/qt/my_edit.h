// The password box: typing and the editing keys work, but nothing can be pasted
// in, there is no context menu, and a double click or a drag selects nothing.
#pragma once

#include <QLineEdit>

namespace quorix {

class CMyEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit CMyEdit(QWidget* parent = nullptr);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
};

}  // namespace quorix
