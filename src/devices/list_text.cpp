/*
 * Builds the clipboard text and the CSV from the rows as the lists hold them, both through
 * RowCells. ListsCsv first merges the titles of both lists into one set of columns, then places
 * each cell by looking up its title in its own list, so the lists may differ in columns and order.
 */
#include "devices/list_text.h"

#include <algorithm>

#include "devices/device_tables.h"
#include "devices/row_display.h"
#include "protocol/text_table.h"
#include "ui/report_ctrl.h"

namespace quorix {
namespace {

bool IsMonitorList(const CReportCtrl& list) {
  return list.Id() == kIdMonitorList;
}

std::vector<std::string> Titles(const CReportCtrl& list) {
  std::vector<std::string> titles;
  for (int c = 0; c < list.GetColumnCount(); ++c) titles.push_back(list.Column(c).title);
  return titles;
}

const char* ListName(const CReportCtrl& list) {
  return IsMonitorList(list) ? "Monitor List" : "Discovery List";
}

}  // namespace

std::vector<std::string> RowCells(const CReportCtrl& list, int row) {
  std::vector<std::string> cells;
  for (int c = 0; c < list.GetColumnCount(); ++c) cells.push_back(list.GetItemText(row, c));
  // The state is held as an image, so its text is put in here. Any image other than kImageNotAlive
  // reads as alive.
  if (IsMonitorList(list) && !cells.empty())
    cells[kMonStatus] = list.GetItemImage(row) == kImageNotAlive ? kStateNotAlive : kStateAlive;
  return cells;
}

std::string SelectedRowsText(const CReportCtrl& list) {
  const std::vector<int> rows = list.SelectedRows();
  if (rows.empty()) return {};
  std::string text = TabLine(Titles(list));
  for (int row : rows) text += TabLine(RowCells(list, row));
  return text;
}

std::string ListsCsv(const CReportCtrl& discovery, const CReportCtrl& monitor) {
  // One header for both lists: the status column, then every title in the order
  // the Discovery List has them, then any the Monitor List adds.
  std::vector<std::string> columns = {"S"};
  // Each title is added once. Titles A, B in the first list and B, C in the second give the
  // columns S, A, B, C; a row of the first list then leaves S and C empty.
  for (const CReportCtrl* list : {&discovery, &monitor})
    for (const std::string& title : Titles(*list))
      if (std::find(columns.begin(), columns.end(), title) == columns.end())
        columns.push_back(title);

  std::vector<std::string> header = {"List"};
  header.insert(header.end(), columns.begin(), columns.end());
  std::string csv = CsvLine(header);
  for (const CReportCtrl* list : {&discovery, &monitor}) {
    const std::vector<std::string> titles = Titles(*list);
    for (int row = 0; row < list->GetItemCount(); ++row) {
      const std::vector<std::string> cells = RowCells(*list, row);
      std::vector<std::string> line = {ListName(*list)};
      for (const std::string& column : columns) {
        auto at = std::find(titles.begin(), titles.end(), column);
        // Titles and cells are both built in column order, so the position of a title is also the
        // position of its cell.
        line.push_back(at == titles.end() ? std::string() : cells[at - titles.begin()]);
      }
      csv += CsvLine(line);
    }
  }
  return csv;
}

}  // namespace quorix
