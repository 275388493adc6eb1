/*
 * Runs the program's start in a fixed order: the settings folder is judged first, then leftovers
 * of saves are removed, and only then does the main window open. A refused folder stops the start
 * before any of its files are touched.
 */
#include "app/application.h"

#include "app/main_window_dlg.h"
#include "devices/monitor_file.h"
#include "platform/file_io.h"
#include "platform/message_box.h"
#include "platform/registry.h"
#include "settings/config_folder.h"
#include "settings/define_ecf.h"
#include "settings/window_size.h"

namespace quorix {

void PrepareStart(std::chrono::system_clock::time_point now) {
  IgnoreFileSizeSignal();
  // A younger one may belong to a save another instance is making right now.
  constexpr std::chrono::seconds kStaleAfter(60);
  for (const std::string& path :
       {MonitorFilePath(), DefineEcfPath(), WindowSizePath(), RegistryFilePath()}) {
    // A file may have no path, and then there is nothing to look for.
    if (!path.empty()) RemoveStaleReplacements(path, kStaleAfter, now);
  }
}

bool SayConfigFolderProblem() {
  const ConfigFolderChoice choice = CurrentConfigFolder();
  if (choice.use == FolderUse::Ok) return true;
  // Other problems only warn, and the start goes on.
  const bool refused = choice.use == FolderUse::Refused;
  MessageBox(nullptr, refused ? choice.problem + "\nThe program ends." : choice.problem,
             refused ? "Error" : "Warning", refused ? BoxIcon::Error : BoxIcon::Warning);
  return !refused;
}

bool CTarnwellApp::InitInstance(MainServices* services) {
  if (!SayConfigFolderProblem()) return false;
  PrepareStart();
  RegisterRunAsAdmin();
  CTarnwellDlg dlg(services);
  dlg.DoModal();
  return false;
}

}  // namespace quorix
