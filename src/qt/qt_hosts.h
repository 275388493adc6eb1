// Installs the Qt hosts of every seam for the lifetime of the object: dialogs,
// message boxes, file dialogs and the GUI-thread dispatcher.
#pragma once

#include "qt/qt_desktop_host.h"
#include "qt/qt_dialog_host.h"
#include "qt/qt_file_dialog_host.h"
#include "qt/qt_gui_dispatcher.h"
#include "qt/qt_message_box_host.h"

namespace quorix {

class QtHosts {
 public:
  QtHosts();
  ~QtHosts();
  QtHosts(const QtHosts&) = delete;
  QtHosts& operator=(const QtHosts&) = delete;

  QtDialogHost dialogs;
  QtMessageBoxHost boxes;
  QtFileDialogHost files;
  QtGuiDispatcher dispatcher;
  QtDesktopHost desktop;

 private:
  DialogHost* previousDialogs_;
  MessageBoxHost* previousBoxes_;
  FileDialogHost* previousFiles_;
  GuiDispatcher* previousDispatcher_;
};

}  // namespace quorix
