/*
 * Reacts to clicks and selections in the two lists: sorting, keeping the selection in one list at
 * a time, and enabling the DHCP button. Sorting reorders list rows and leaves the table slots
 * alone, so a row number is no slot number. A selected row is therefore traced to its record by
 * the text of its MAC or IP cell.
 */
#include "devices/list_notifications.h"

#include <string_view>

#include "devices/device_tables.h"
#include "devices/row_display.h"
#include "platform/wnd.h"
#include "protocol/bytes.h"
#include "ui/report_ctrl.h"

namespace quorix {

namespace {

// Deselecting rows of one list raises item changing on it, which would deselect
// the first list again: the rule runs once per user change.
bool g_inSelectionRule = false;

// A column the row has no text for reads as empty. The view points into the row, so it must not
// outlive it.
std::string_view CellText(const ListRow& row, int column) {
  if (column < 0 || column >= static_cast<int>(row.texts.size())) return {};
  return row.texts[column];
}

// Byte-wise unsigned comparison, as the C library's string comparison.
int CompareText(std::string_view a, std::string_view b) {
  return a.compare(b);
}

CReportCtrl* ListById(int listId) {
  if (listId == kIdDiscoveryList) return MainWindowParts().discoveryList;
  if (listId == kIdMonitorList) return MainWindowParts().monitorList;
  return nullptr;
}

}  // namespace

void OnListColumnClick(int listId, int column) {
  if (ListById(listId) == nullptr) return;
  // One direction serves both lists and all columns, and flips before the column is checked. After
  // an ascending sort, a click on another column sorts that one descending.
  SortAscending() = !SortAscending();
  SortList(listId, column, SortAscending());
}

void SortList(int listId, int column, bool ascending) {
  CReportCtrl* list = ListById(listId);
  if (list == nullptr) return;
  if (listId == kIdMonitorList) {
    if (column == kMonStatus) {
      list->SetSortIndicator(column, ascending);
      // The status column is ordered by its image number, not by cell text. The comparison stays
      // strict in both directions, as sorting needs equal rows to compare false both ways.
      list->SortRows([ascending](const ListRow& a, const ListRow& b) {
        return ascending ? a.image < b.image : b.image < a.image;
      });
      return;
    }
    if (column < kMonIp || column > kMonGateway) return;
  } else {
    if (column < kDisMac || column > kDisGateway) return;
  }
  list->SetSortIndicator(column, ascending);
  list->SortRows([ascending, column](const ListRow& a, const ListRow& b) {
    int c = CompareText(CellText(a, column), CellText(b, column));
    return ascending ? c < 0 : c > 0;
  });
}

void OnListItemChanging(int listId) {
  if (g_inSelectionRule) return;
  g_inSelectionRule = true;
  CReportCtrl* monitor = MainWindowParts().monitorList;
  CReportCtrl* discovery = MainWindowParts().discoveryList;
  if (listId == kIdDiscoveryList && monitor != nullptr) {
    int first = monitor->FirstSelected();
    if (first >= 0) monitor->SetItemState(first, 0, kStateSelected);
  } else if (listId == kIdMonitorList && discovery != nullptr) {
    for (int row : discovery->SelectedRows()) discovery->SetItemState(row, 0, kStateSelected);
  }
  g_inSelectionRule = false;
}

bool SelectedSwitchTakesDhcpRefresh(int listId) {
  CReportCtrl* list = ListById(listId);
  if (list == nullptr || list->GetSelectedCount() != 1) return false;
  int row = list->FirstSelected();
  const DeviceRecord* r = nullptr;
  if (listId == kIdDiscoveryList) {
    SlotLookup at = FindDiscoveryRecord(CellText(list->Row(row), kDisMac), LookupMode::ByMac);
    if (at.found) r = &DiscoveryTable().slot[at.slot];
  } else {
    // Looked up by IP because a hand-added monitor record starts with an empty MAC, while its
    // address text is set from the start.
    SlotLookup at = FindMonitorRecord(CellText(list->Row(row), kMonIp), LookupMode::ByIp);
    if (at.found) r = &MonitorTable().slot[at.slot];
  }
  return r != nullptr && TakesDhcpRefresh(*r);
}

bool TakesDhcpRefresh(const DeviceRecord& r) {
  return r.ipMode == kIpDhcp && r.versionRevision >= 3;
}

void OnListClick(int listId) {
  CReportCtrl* list = ListById(listId);
  CDialog* window = MainWindowParts().window;
  // With no row or several rows selected, the button keeps the state it had.
  if (list == nullptr || window == nullptr || list->GetSelectedCount() != 1) return;
  window->EnableWindow(kIdDhcpRefreshButton, SelectedSwitchTakesDhcpRefresh(listId));
}

void OnListSelectionChanged(int listId) {
  OnListClick(listId);
}

}  // namespace quorix
