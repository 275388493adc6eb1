/*
 * Keeps the columns and rows of a list view in memory and reports changes to two listeners. The
 * observer is told before and after a single row is inserted or removed, while the owner hears of
 * row counts and of item and selection changes. Rows are known only by their current index, so an
 * insertion, deletion or sort can change which row an index means. Selections made by the user
 * pass through SetItemState like those made by code.
 */
#include "platform/list_ctrl.h"

#include <algorithm>

namespace quorix {

int CListCtrl::InsertColumn(int index, std::string_view title, int format, int width) {
  if (index < 0) return -1;
  // An index past the end appends: 9 in a list of 3 columns becomes 3, which is also returned.
  index = std::min(index, GetColumnCount());
  columns_.insert(columns_.begin() + index, ListColumn{std::string(title), format, width});
  // Gives existing rows an empty cell at the same place, so later texts stay under their own
  // columns.
  for (auto& row : rows_) row.texts.insert(row.texts.begin() + index, std::string());
  ColumnInserted(index);
  ResetNotify();
  return index;
}

void CListCtrl::SetColumnWidth(int index, int width) {
  if (index >= 0 && index < GetColumnCount()) columns_[index].width = width;
}

int CListCtrl::InsertItem(int row, std::string_view text, int image) {
  if (row < 0) return -1;
  row = std::min(row, GetItemCount());
  ListRow r;
  // At least one cell, so the text has a place even before any column exists.
  r.texts.resize(std::max<size_t>(columns_.size(), 1));
  r.texts[0] = std::string(text);
  r.image = image;
  if (observer_) observer_->BeginInsertRow(row);
  rows_.insert(rows_.begin() + row, std::move(r));
  RowInserted(row);
  if (observer_) observer_->EndInsertRow();
  Notify([&](ListOwner* o) { o->OnRowCountChanged(id_); });
  return row;
}

bool CListCtrl::DeleteItem(int row) {
  if (!Valid(row)) return false;
  if (observer_) observer_->BeginRemoveRow(row);
  // Runs before the erase, while the row's contents can still be read at this index.
  RowDeleting(row);
  rows_.erase(rows_.begin() + row);
  if (observer_) observer_->EndRemoveRow();
  Notify([&](ListOwner* o) { o->OnRowCountChanged(id_); });
  return true;
}

bool CListCtrl::DeleteAllItems() {
  // Each row gets its RowDeleting call while all rows are still present; the list is then emptied
  // in one step.
  for (int row = GetItemCount() - 1; row >= 0; --row) RowDeleting(row);
  rows_.clear();
  ResetNotify();
  Notify([&](ListOwner* o) { o->OnRowCountChanged(id_); });
  return true;
}

bool CListCtrl::SetItemText(int row, int column, std::string_view text) {
  if (!Valid(row) || column < 0) return false;
  auto& texts = rows_[row].texts;
  if (column >= static_cast<int>(texts.size())) {
    if (column >= std::max(GetColumnCount(), 1)) return false;
    texts.resize(column + 1);
  }
  texts[column] = std::string(text);
  RowChangedNotify(row);
  return true;
}

std::string CListCtrl::GetItemText(int row, int column) const {
  if (!Valid(row) || column < 0) return {};
  const auto& texts = rows_[row].texts;
  return column < static_cast<int>(texts.size()) ? texts[column] : std::string();
}

int CListCtrl::GetItemImage(int row) const {
  return Valid(row) ? rows_[row].image : -1;
}

bool CListCtrl::SetItemImage(int row, int image) {
  if (!Valid(row)) return false;
  rows_[row].image = image;
  RowChangedNotify(row);
  return true;
}

uintptr_t CListCtrl::GetItemDataWord(int row) const {
  return Valid(row) ? rows_[row].data : 0;
}

// Unlike a new text or image, a new data word is announced to no one.
bool CListCtrl::SetItemDataWord(int row, uintptr_t data) {
  if (!Valid(row)) return false;
  rows_[row].data = data;
  return true;
}

// Changes only the bits in mask: state 0 with mask kStateSelected deselects the row and leaves its
// focus alone. Asking for what the row already has succeeds without a notice.
bool CListCtrl::SetItemState(int row, uint32_t state, uint32_t mask) {
  if (row == -1) {
    // Every row, as the list view does for index -1.
    bool ok = true;
    // The call stands before "&& ok" so that one failure does not short-circuit the remaining
    // rows.
    for (int r = 0; r < GetItemCount(); ++r) ok = SetItemState(r, state, mask) && ok;
    if (GetItemCount() == 0 && owner_) owner_->OnItemChanging(id_, -1);
    return ok;
  }
  if (!Valid(row)) return false;
  uint32_t next = (rows_[row].state & ~mask) | (state & mask);
  if (next == rows_[row].state) return true;
  if (owner_) owner_->OnItemChanging(id_, row);
  // The owner's callback may have deleted rows, so the index is checked again before use.
  if (!Valid(row)) return false;
  // At most one row has the focus, so it is taken from all rows before this one gets it.
  if (next & kStateFocused) {
    for (auto& r : rows_) r.state &= ~kStateFocused;
  }
  rows_[row].state = next;
  RowChangedNotify(row);
  return true;
}

uint32_t CListCtrl::GetItemState(int row, uint32_t mask) const {
  return Valid(row) ? rows_[row].state & mask : 0;
}

int CListCtrl::GetSelectedCount() const {
  return static_cast<int>(std::count_if(rows_.begin(), rows_.end(), [](const ListRow& r) {
    return (r.state & kStateSelected) != 0;
  }));
}

std::vector<int> CListCtrl::SelectedRows() const {
  std::vector<int> out;
  for (int i = 0; i < GetItemCount(); ++i)
    if (rows_[i].state & kStateSelected) out.push_back(i);
  return out;
}

int CListCtrl::FirstSelected() const {
  for (int i = 0; i < GetItemCount(); ++i)
    if (rows_[i].state & kStateSelected) return i;
  return -1;
}

void CListCtrl::SortRows(const std::function<bool(const ListRow&, const ListRow&)>& less) {
  // Stable, so rows that compare equal keep their order. State, image and data move with their
  // row, but indexes kept from before the sort may now mean other rows.
  std::stable_sort(rows_.begin(), rows_.end(), less);
  ResetNotify();
}

void CListCtrl::SetExtendedStyleBits(uint32_t style) {
  exStyle_ = style;
  ResetNotify();
}

void CListCtrl::SetImageList(std::vector<int> iconIds) {
  images_ = std::move(iconIds);
  ResetNotify();
}

// Only records which column and direction to show; the rows are reordered by SortRows.
void CListCtrl::SetSortIndicator(int column, bool ascending) {
  sortColumn_ = column;
  sortAscending_ = ascending;
  if (observer_) observer_->ViewStateChanged();
}

void CListCtrl::ShowFilter(bool show) {
  filterShown_ = show;
  // A hidden filter must not go on excluding rows, and an empty text matches every row.
  if (!show) filterText_.clear();
  if (observer_) observer_->ViewStateChanged();
}

void CListCtrl::SetFilterText(std::string_view text) {
  filterText_ = std::string(text);
  if (observer_) observer_->ViewStateChanged();
}

// A row matches when any of its cells contains the filter text, ignoring ASCII case: "ab" finds
// "xABy".
bool CListCtrl::RowMatchesFilter(int row) const {
  if (filterText_.empty()) return true;
  if (!Valid(row)) return false;
  // ASCII only: the locale must not change which bytes of a UTF-8 text match.
  auto lower = [](std::string_view text) {
    std::string out(text);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  };
  const std::string needle = lower(filterText_);
  for (const std::string& text : rows_[row].texts)
    if (lower(text).find(needle) != std::string::npos) return true;
  return false;
}

void CListCtrl::UserSelect(const std::vector<int>& rows) {
  // Deselect what is no longer chosen, then select the new rows, each change
  // announced to the owner first as the list view does.
  for (int r = 0; r < GetItemCount(); ++r) {
    bool wanted = std::find(rows.begin(), rows.end(), r) != rows.end();
    if (!wanted && (GetItemState(r, kStateSelected | kStateFocused) != 0))
      SetItemState(r, 0, kStateSelected | kStateFocused);
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    // The last entry gets the focus: for {2, 5} both rows are selected and 5 is focused.
    uint32_t state = kStateSelected | (i + 1 == rows.size() ? uint32_t{kStateFocused} : 0u);
    SetItemState(rows[i], state, kStateSelected | kStateFocused);
  }
  // Sent once after all the rows, so the owner can act on the finished selection.
  Notify([&](ListOwner* o) { o->OnSelectionChanged(id_); });
}

}  // namespace quorix
