// View > "Open data folder": shows the folder of define.ecf, monitor.cfg and
// syslog.log in the desktop's file manager, so the user can find them.
#pragma once

#include <string>

namespace quorix {

// Opens ConfigFolder() with the desktop's default handler. When nothing can show
// it, a box says so with the folder's path.
void OpenDataFolder();
std::string DataFolderFailText(const std::string& path);

}  // namespace quorix
