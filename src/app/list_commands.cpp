/*
 * Carries out the list commands on the two report lists, which it looks up in MainWindowParts() at
 * each call. The pointers are checked for null because the window sets them during its
 * initialisation and clears them when it is destroyed. The context menu is only described here, as
 * command ids; the window runs the chosen one through its OnCommand.
 */
#include "app/list_commands.h"

#include <span>

#include "devices/device_tables.h"
#include "devices/list_notifications.h"
#include "devices/list_text.h"
#include "devices/row_display.h"
#include "platform/desktop.h"
#include "platform/file_dialog.h"
#include "platform/file_io.h"
#include "platform/message_box.h"
#include "res/main_window.h"
#include "ui/report_ctrl.h"

namespace quorix {
namespace {

CReportCtrl* ListById(int listId) {
  // An id of neither list gives nullptr, which ListContextItems answers with an empty menu.
  if (listId == kIdDiscoveryList) return MainWindowParts().discoveryList;
  if (listId == kIdMonitorList) return MainWindowParts().monitorList;
  return nullptr;
}

}  // namespace

void CopySelectedRows() {
  // The Monitor List comes first, so its rows are the ones copied when both lists have a
  // selection. With no selection the clipboard is left alone.
  for (CReportCtrl* list : {MainWindowParts().monitorList, MainWindowParts().discoveryList}) {
    if (list == nullptr || list->GetSelectedCount() == 0) continue;
    SetClipboardText(SelectedRowsText(*list));
    return;
  }
}

void ExportListsAsCsv(CWnd* owner) {
  CReportCtrl* discovery = MainWindowParts().discoveryList;
  CReportCtrl* monitor = MainWindowParts().monitorList;
  if (discovery == nullptr || monitor == nullptr) return;
  FileDialogRequest request;
  request.kind = FileDialogKind::Save;
  request.owner = owner;
  request.filter = kExportCsvFilter;
  request.initialName = kExportCsvName;
  request.defaultExtension = "csv";
  request.confirmOverwrite = true;
  std::optional<std::string> path = RunFileDialog(request);
  if (!path) return;
  const std::string csv = ListsCsv(*discovery, *monitor);
  // The span only views csv's buffer, so csv has to stay alive and unchanged during the write.
  if (!ReplaceFileAtomically(*path,
                             std::span(reinterpret_cast<const uint8_t*>(csv.data()), csv.size())))
    MessageBox(owner, "The lists could not be written to " + *path, "Error", BoxIcon::Error);
}

void ShowListFilter() {
  CReportCtrl* monitor = MainWindowParts().monitorList;
  CReportCtrl* list = monitor != nullptr && monitor->GetSelectedCount() > 0
                          ? monitor
                          : MainWindowParts().discoveryList;
  if (list != nullptr) list->ShowFilter(true);
}

std::vector<ContextItem> ListContextItems(int listId) {
  CReportCtrl* list = ListById(listId);
  if (list == nullptr || list->GetSelectedCount() == 0) return {};
  // One selected monitor row gives Configure settings, Change password, DHCP Refresh if the switch
  // takes it, Upgrade firmware, Access web, Copy and Delete item; three selected discovery rows
  // give just Add to Monitor List and Copy.
  const bool one = list->GetSelectedCount() == 1;
  const bool monitor = listId == kIdMonitorList;
  std::vector<ContextItem> items;
  if (!monitor) items.push_back({kIdAddToMonitorButton, "Add to Monitor List"});
  if (one) {
    items.push_back({kIdConfigureButton, "Configure settings"});
    items.push_back({kIdChangePasswordButton, "Change password"});
    if (SelectedSwitchTakesDhcpRefresh(listId))
      items.push_back({kIdDhcpRefreshButton, "DHCP Refresh"});
    items.push_back({kIdUpgradeButton, "Upgrade firmware"});
    if (monitor) items.push_back({kIdAccessWebButton, "Access web"});
  }
  items.push_back({kCmdCopyRows, "Copy", "Ctrl+C"});
  if (monitor) items.push_back({kIdDeleteItemButton, "Delete item", "Delete"});
  return items;
}

}  // namespace quorix
