/*
 * Opens the modal dialogs behind the main window's device operations; those that act on a switch
 * first run the shared selection check and stop if it fails.
 */
#include "ops/device_operations.h"

#include "devices/device_tables.h"
#include "ops/change_password.h"
#include "ops/configuration_set.h"
#include "ops/dhcp_refresh.h"
#include "ops/group_timer.h"
#include "ops/selection_check.h"
#include "platform/message_box.h"

namespace quorix {

void OnConfigureSettings() {
  // The row counts stored here bound the table search of the duplicate address check.
  if (!RunSelectionCheck(true)) return;
  Configuration_Set dialog;
  dialog.DoModal();
}

void OnChangePassword() {
  if (!RunSelectionCheck(false)) return;
  if (SelectedRecord().loaderMode == kLoaderMode) {
    MessageBox(MainWindowParts().window, "Agent is in loader mode, it can't change password",
               "Error", BoxIcon::Error);
    return;
  }
  Change_Password dialog;
  dialog.DoModal();
}

void OnDhcpRefresh() {
  if (!RunSelectionCheck(false)) return;
  DHCP_Refresh dialog;
  dialog.DoModal();
}

void OpenGroupInterval() {
  GroupTimer dialog;
  dialog.DoModal();
}

}  // namespace quorix
