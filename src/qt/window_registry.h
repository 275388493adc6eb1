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
// The widget a box, chooser or dialog of wnd belongs to: wnd's own, else the
// active window, else the modal window that holds the application (the main
// window runs modally). A window without an owner would be blocked by that modal
// window and take no input at all. nullptr when there is none of them.
QWidget* OwnerFor(const CWnd* wnd);

}  // namespace quorix
