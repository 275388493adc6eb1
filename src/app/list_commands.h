// The main window's list commands beyond its buttons and menu 132: copying the
// selected rows, File > "Export list as CSV...", the list filter, and what each
// list's context menu offers for its selection.
#pragma once

#include <string>
#include <vector>

#include "platform/list_ctrl.h"

namespace quorix {

class CWnd;

inline constexpr const char* kExportCsvName = "quorix-lists.csv";
inline constexpr const char* kExportCsvFilter = "CSV files (*.csv)|*.csv|All files (*)|*||";

// Ctrl+C: the selected rows of the list that has them, with a header line.
void CopySelectedRows();

// Asks for a file and writes both lists to it as CSV; a box when it cannot.
void ExportListsAsCsv(CWnd* owner);

// Ctrl+F outside the lists: the filter of the Monitor List when it has a
// selection, else of the Discovery List.
void ShowListFilter();

// The commands a right click on the list offers for its selection, each the
// command of a button (run with the button's own checks) or Copy; none without
// a selection. Commands that act on one switch are offered for one row only.
std::vector<ContextItem> ListContextItems(int listId);

}  // namespace quorix
