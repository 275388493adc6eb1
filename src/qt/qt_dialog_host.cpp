#include "qt/qt_dialog_host.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>

#include "qt/dialog_window.h"
#include "qt/window_registry.h"

namespace quorix {

int QtDialogHost::RunModal(CDialog& dialog) {
  QWidget* parent = OwnerFor(nullptr);
  auto window = std::make_unique<DialogWindow>(dialog, parent);
  window->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
  // The model initialises before the window appears, as the desktop does.
  dialog.InitDialog();
  if (!dialog.IsEnded()) {
    QEventLoop loop;
    window->onEnded = [&loop] { loop.quit(); };
    window->show();
    window->raise();
    window->activateWindow();
    if (onShown) {
      QPointer<DialogWindow> shown = window.get();
      QMetaObject::invokeMethod(
          window.get(),
          [this, shown] {
            if (shown) onShown(*shown);
          },
          Qt::QueuedConnection);
    }
    if (!dialog.IsEnded()) loop.exec(QEventLoop::DialogExec);
    window->onEnded = nullptr;
  }
  window->hide();
  // Nothing of the window is on the stack once its loop has ended.
  window.reset();
  return dialog.Result();
}

void QtDialogHost::ShowModeless(CDialog& dialog) {
  auto* window = new DialogWindow(dialog, OwnerFor(nullptr));
  window->setAttribute(Qt::WA_DeleteOnClose, false);
  QPointer<DialogWindow> guard = window;
  // The dialog object may go as soon as it has ended.
  window->onEnded = [guard] {
    if (!guard) return;
    guard->Detach();
    guard->deleteLater();
  };
  dialog.InitDialog();
  if (dialog.IsEnded()) {
    delete window;
    return;
  }
  window->show();
  if (onShown) onShown(*window);
}

}  // namespace quorix
