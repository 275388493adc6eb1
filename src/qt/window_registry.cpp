/*
 * Keeps one process-wide map from model windows to the widgets that show them, which the lookups
 * read when a box needs an owner.
 */
#include "qt/window_registry.h"

#include <QApplication>
#include <map>

namespace quorix {
namespace {

// GUI thread only.
std::map<const CWnd*, QWidget*>& Windows() {
  // The map holds plain pointers and deletes neither side, so a window must be unregistered before
  // its widget goes.
  static std::map<const CWnd*, QWidget*> windows;
  return windows;
}

}  // namespace

void RegisterWindow(const CWnd* wnd, QWidget* widget) {
  Windows()[wnd] = widget;
}

void UnregisterWindow(const CWnd* wnd) {
  Windows().erase(wnd);
}

QWidget* WidgetFor(const CWnd* wnd) {
  auto it = Windows().find(wnd);
  return it == Windows().end() ? nullptr : it->second;
}

QWidget* OwnerFor(const CWnd* wnd) {
  if (QWidget* own = WidgetFor(wnd)) return own;
  if (QWidget* active = QApplication::activeWindow()) return active;
  return QApplication::activeModalWidget();
}

}  // namespace quorix
