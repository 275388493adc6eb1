#include "qt/qt_dialog_host.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>

#include "qt/dialog_window.h"

namespace quorix {
namespace {

// The window a new dialog belongs to: the active one, else the modal window
// that holds the application (the main window runs modally). A window without
// an owner would be blocked by that modal window and take no input at all.
QWidget* OwnerWindow() {
  if (QWidget* active = QApplication::activeWindow()) return active;
  return QApplication::activeModalWidget();
}

}  // namespace

int QtDialogHost::RunModal(CDialog& dialog) {
  QWidget* parent = OwnerWindow();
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
  auto* window = new DialogWindow(dialog, OwnerWindow());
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
