#include "qt/qt_gui_dispatcher.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace quorix {

void QtGuiDispatcher::Post(GuiTask task) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;  // the program is ending; nothing can run the task
  QMetaObject::invokeMethod(
      app, [task = std::move(task)] { task(); }, Qt::QueuedConnection);
}

}  // namespace quorix
