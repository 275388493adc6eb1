// Which widget shows which model window, so boxes and file dialogs find their
// owner's window.
#pragma once

class QWidget;

namespace quorix {

class CWnd;

void RegisterWindow(const CWnd* wnd, QWidget* widget);
void UnregisterWindow(const CWnd* wnd);
// nullptr when the window is not shown.
QWidget* WidgetFor(const CWnd* wnd);

}  // namespace quorix
