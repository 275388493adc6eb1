// The Discovery and Monitor Lists as text for other programs: the selected rows
// for the clipboard and both lists as CSV. Rows come in the order the window
// shows them; the Monitor List's status column reads "alive" or "not alive".
#pragma once

#include <string>
#include <vector>

namespace quorix {

class CReportCtrl;

inline constexpr const char* kStateAlive = "alive";
inline constexpr const char* kStateNotAlive = "not alive";

// The cells of one row: its texts, with the status icon as its state in the
// Monitor List.
std::vector<std::string> RowCells(const CReportCtrl& list, int row);

// A header line of the column titles, then every selected row, tab-separated;
// empty when no row is selected.
std::string SelectedRowsText(const CReportCtrl& list);

// RFC 4180 CSV of both lists: a header line "List", "S" and the column titles
// (the Discovery List's order, "Group Interval" when shown), then a line per
// row naming its list, the Discovery List's rows first.
std::string ListsCsv(const CReportCtrl& discovery, const CReportCtrl& monitor);

}  // namespace quorix
