/*
 * Opens the settings folder in an outside program and shows an error box over the main window if
 * that fails.
 */
#include "app/data_folder.h"

#include "devices/device_tables.h"
#include "platform/launcher.h"
#include "platform/message_box.h"
#include "platform/wnd.h"
#include "settings/config_folder.h"

namespace quorix {

std::string DataFolderFailText(const std::string& path) {
  return "The data folder could not be opened: " + path +
         "\nNo program could show it (xdg-open, from xdg-utils, and a file manager are needed).";
}

void OpenDataFolder() {
  const std::string path = ConfigFolder();
  // The callback holds its own copy of path, which stays valid after this function returns.
  OpenDocument(path, [path] {
    MessageBox(MainWindowParts().window, DataFolderFailText(path), "Error", BoxIcon::Error);
  });
}

}  // namespace quorix
