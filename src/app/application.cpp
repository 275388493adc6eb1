#include "app/application.h"

#include "app/main_window_dlg.h"
#include "devices/monitor_file.h"
#include "platform/file_io.h"
#include "platform/registry.h"
#include "settings/define_ecf.h"

namespace quorix {

void PrepareStart(std::chrono::system_clock::time_point now) {
  IgnoreFileSizeSignal();
  // A younger one may belong to a save another instance is making right now.
  constexpr std::chrono::seconds kStaleAfter(60);
  RemoveStaleReplacements(MonitorFilePath(), kStaleAfter, now);
  RemoveStaleReplacements(DefineEcfPath(), kStaleAfter, now);
}

bool CTarnwellApp::InitInstance(MainServices* services) {
  PrepareStart();
  RegisterRunAsAdmin();
  CTarnwellDlg dlg(services);
  dlg.DoModal();
  return false;
}

}  // namespace quorix
