/*
 * Keeps a heap record beside each list row and answers the owner's queries and edits through it.
 * The record's pointer sits in the base list's data word for the row: RowInserted makes it,
 * RowDeleting or the destructor frees it, and InsertItem needs it in place as soon as the base
 * insert returns. Calls that take a mask go through GetItemStates, which turns a row's state into
 * bits, and Matches, which compares them. The colour vectors hold one entry per column, so a new
 * column has to be added to every record.
 */
#include "ui/report_ctrl.h"

namespace quorix {

// Rows still present are freed here because virtual calls made by the base destructor no longer
// reach RowDeleting in this class.
CReportCtrl::~CReportCtrl() {
  for (int row = 0; row < CListCtrl::GetItemCount(); ++row) delete Data(row);
}

void CReportCtrl::OnAttach() {
  SetExtendedStyleBits(kExSubItemImages | kExLabelTip);
}

ReportRowData* CReportCtrl::Data(int row) const {
  return reinterpret_cast<ReportRowData*>(GetItemDataWord(row));
}

const ReportRowData* CReportCtrl::RowData(int row) const {
  return Data(row);
}

void CReportCtrl::RowInserted(int row) {
  auto* data = new ReportRowData;
  size_t columns = static_cast<size_t>(GetColumnCount());
  data->textColours.assign(columns, kSystemText);
  data->backColours.assign(columns, kSystemWindow);
  SetItemDataWord(row, reinterpret_cast<uintptr_t>(data));
}

// Clearing the word makes Data return null, not a dangling pointer, if the row is read again
// before it goes.
void CReportCtrl::RowDeleting(int row) {
  delete Data(row);
  SetItemDataWord(row, 0);
}

void CReportCtrl::ColumnInserted(int index) {
  for (int row = 0; row < CListCtrl::GetItemCount(); ++row) {
    ReportRowData* data = Data(row);
    if (!data) continue;
    // Inserting at the column's own index moves later colours along with their columns: {red,
    // text} with a column added at 1 becomes {red, text, text}. The index must lie between 0 and
    // the vector's size.
    data->textColours.insert(data->textColours.begin() + index, kSystemText);
    data->backColours.insert(data->backColours.begin() + index, kSystemWindow);
  }
}

int CReportCtrl::InsertColumn(int index, std::string_view title, int format, int width) {
  return CListCtrl::InsertColumn(index, title, format, width);
}

int CReportCtrl::InsertItem(int row, std::string_view text, int image, uint32_t ownerValue) {
  int at = CListCtrl::InsertItem(row, text, image);
  // Uses the row the base reports, which is negative on failure, not the one asked for.
  if (at >= 0) Data(at)->ownerValue = ownerValue;
  return at;
}

bool CReportCtrl::DeleteItem(int row, bool selectNext) {
  if (row < 0 || row >= CListCtrl::GetItemCount()) return false;
  // Selects before deleting, while row + 1 still names the next row; deleting row 2 selects row 3,
  // which then becomes row 2. The last row has no successor, so nothing is selected.
  if (selectNext && row + 1 < CListCtrl::GetItemCount())
    SetItemState(row + 1, kStateSelected, kStateSelected);
  return CListCtrl::DeleteItem(row);
}

uint32_t CReportCtrl::GetItemStates(int row) const {
  if (row < 0 || row >= CListCtrl::GetItemCount()) return 0;
  // One bit of each pair is set: a selected row without the focus gives 0x02 | 0x10 | 0x40 = 0x52.
  uint32_t states = 0;
  states |= GetItemState(row, kStateSelected) ? kRowSelected : kRowUnselected;
  states |= kRowUnchecked;  // the lists have no check boxes
  states |= GetItemState(row, kStateFocused) ? kRowFocused : kRowUnfocused;
  return states;
}

// Every bit of the mask must hold, so selected with unselected matches no row. Zero is refused
// first, since the comparison would accept it for every row.
bool CReportCtrl::Matches(int row, uint32_t mask) const {
  if (mask == 0) return false;
  if (mask & kRowAny) return true;
  return (GetItemStates(row) & mask) == mask;
}

int CReportCtrl::GetItemCount(uint32_t mask) const {
  if (mask & kRowAny) return CListCtrl::GetItemCount();
  int count = 0;
  for (int row = 0; row < CListCtrl::GetItemCount(); ++row)
    if (Matches(row, mask)) ++count;
  return count;
}

int CReportCtrl::FindItem(uint32_t mask, int after) const {
  // The search excludes "after" itself: after 4 starts at row 5, so passing back the last hit
  // walks through all matches.
  int start = after < 0 ? 0 : after + 1;
  for (int row = start; row < CListCtrl::GetItemCount(); ++row)
    if (Matches(row, mask)) return row;
  return -1;
}

int CReportCtrl::DeleteAllItems(uint32_t mask) {
  if (mask & kRowAny) {
    int count = CListCtrl::GetItemCount();
    CListCtrl::DeleteAllItems();
    return count;
  }
  int deleted = 0;
  // Goes from the end because a deletion renumbers the rows behind it; going upwards would skip
  // the row that moves into the gap.
  for (int row = CListCtrl::GetItemCount() - 1; row >= 0; --row) {
    if (Matches(row, mask)) {
      CListCtrl::DeleteItem(row);
      ++deleted;
    }
  }
  return deleted;
}

uint32_t CReportCtrl::GetItemData(int row) const {
  const ReportRowData* data = Data(row);
  return data ? data->ownerValue : 0;
}

bool CReportCtrl::SetItemData(int row, uint32_t value) {
  ReportRowData* data = Data(row);
  if (!data) return false;
  data->ownerValue = value;
  return true;
}

void CReportCtrl::SetItemTextColor(int row, int column, int colour, bool redraw) {
  Colour c = colour == kDefaultColour ? kSystemText : static_cast<Colour>(colour);
  int rows = CListCtrl::GetItemCount();
  int columns = GetColumnCount();
  // An index out of range widens the change instead of stopping it: row -1 with column 2 colours
  // column 2 in every row.
  bool rowValid = row >= 0 && row < rows;
  bool columnValid = column >= 0 && column < columns;
  auto paint = [&](int r, int col) {
    ReportRowData* data = Data(r);
    if (data && col < static_cast<int>(data->textColours.size())) data->textColours[col] = c;
  };
  for (int r = 0; r < rows; ++r) {
    if (rowValid && r != row) continue;
    for (int col = 0; col < columns; ++col) {
      if (columnValid && col != column) continue;
      paint(r, col);
    }
    RowChangedNotify(r);
  }
  if (redraw) ResetNotify();
}

Colour CReportCtrl::TextColour(int row, int column) const {
  const ReportRowData* data = Data(row);
  if (!data || column < 0 || column >= static_cast<int>(data->textColours.size()))
    return kSystemText;
  return data->textColours[column];
}

Colour CReportCtrl::BackColour(int row, int column) const {
  const ReportRowData* data = Data(row);
  if (!data || column < 0 || column >= static_cast<int>(data->backColours.size()))
    return kSystemWindow;
  return data->backColours[column];
}

void CReportCtrl::SetExtendedStyle(uint32_t style) {
  SetExtendedStyleBits(style | kExSubItemImages | kExLabelTip);
}

bool CReportCtrl::SetItemStates(int row, uint32_t flags) {
  if (flags == 0) return false;
  bool ok = true;
  // The call stands before "&& ok" so that each requested change is tried even after one has
  // failed. With both bits of a pair set, the later line wins.
  if (flags & kRowSelected) ok = SetItemState(row, kStateSelected, kStateSelected) && ok;
  if (flags & kRowUnselected) ok = SetItemState(row, 0, kStateSelected) && ok;
  if (flags & (kRowChecked | kRowUnchecked)) ok = false;  // no check boxes in these lists
  if (flags & kRowFocused) ok = SetItemState(row, kStateFocused, kStateFocused) && ok;
  if (flags & kRowUnfocused) ok = SetItemState(row, 0, kStateFocused) && ok;
  return ok;
}

bool CReportCtrl::OnKeyDown(int key) {
  return key == kKeySpace;
}

}  // namespace quorix
