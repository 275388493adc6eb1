/*
 * Fills four global host slots on construction and restores the former hosts in reverse order on
 * destruction; the desktop member registers itself.
 */
#include "qt/qt_hosts.h"

namespace quorix {

QtHosts::QtHosts()
    : previousDialogs_(SetDialogHost(&dialogs)),
      previousBoxes_(SetMessageBoxHost(&boxes)),
      previousFiles_(SetFileDialogHost(&files)),
      previousDispatcher_(SetGuiDispatcher(&dispatcher)) {}

QtHosts::~QtHosts() {
  SetGuiDispatcher(previousDispatcher_);
  SetFileDialogHost(previousFiles_);
  SetMessageBoxHost(previousBoxes_);
  SetDialogHost(previousDialogs_);
}

}  // namespace quorix
