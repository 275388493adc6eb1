/*
 * Keeps the main window on the stack, so services must outlive this call.
 */
#include "app/tarnwell_app.h"

#include "app/tarnwell_dlg.h"
#include "platform/registry.h"

namespace quorix {

bool CTarnwellApp::InitInstance(MainServices* services) {
  RegisterRunAsAdmin();
  CTarnwellDlg dlg(services);
  dlg.DoModal();
  return false;
}

}  // namespace quorix
