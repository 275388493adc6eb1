// Runs the model's dialogs as Qt windows: modal ones in a nested event loop,
// modeless ones until they end.
#pragma once

#include <functional>

#include "platform/wnd.h"

namespace quorix {

class DialogWindow;

class QtDialogHost : public DialogHost {
 public:
  int RunModal(CDialog& dialog) override;
  void ShowModeless(CDialog& dialog) override;

  // Runs when a dialog's window has been shown (modal ones inside their loop);
  // gui tests drive the window from here.
  std::function<void(DialogWindow&)> onShown;
};

}  // namespace quorix
