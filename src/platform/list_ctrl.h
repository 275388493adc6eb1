// Our stand-in for the list-view control in report view, as a Qt-free model:
// columns, rows of cell texts with an image index and a data word, and row
// state bits. The owner gets the list's notifications; the skin mirrors it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quorix {

enum ColumnFormat { kFormatLeft = 0, kFormatCenter = 2 };

// List-view state flags as the owner uses them.
enum ItemState : uint32_t { kStateFocused = 0x1, kStateSelected = 0x2 };

// Extended styles.
enum ListExStyle : uint32_t {
  kExGridLines = 0x1,
  kExSubItemImages = 0x2,
  kExFullRowSelect = 0x20,
  kExLabelTip = 0x4000,
};

struct ListColumn {
  std::string title;
  int format = kFormatLeft;
  int width = 0;
};

// An entry of a list's context menu: a command of the owner window.
struct ContextItem {
  int command = 0;
  std::string text;
  std::string shortcut;  // shown beside the text, e.g. "Delete"
};

struct ListRow {
  std::vector<std::string> texts;  // one per column
  int image = -1;
  uintptr_t data = 0;
  uint32_t state = 0;
};

// Notifications of a list to its owner window.
class ListOwner {
 public:
  virtual ~ListOwner() = default;
  virtual void OnItemChanging(int listId, int row) { (void)listId, (void)row; }
  virtual void OnListClick(int listId) { (void)listId; }
  // The user changed the selection, by mouse or by key.
  virtual void OnSelectionChanged(int listId) { (void)listId; }
  // A row came or went.
  virtual void OnRowCountChanged(int listId) { (void)listId; }
  virtual void OnListDoubleClick(int listId) { (void)listId; }
  virtual void OnColumnClick(int listId, int column) { (void)listId, (void)column; }
  // What a right click on the list offers for the current selection, and the
  // command chosen from it.
  virtual std::vector<ContextItem> ContextMenuItems(int listId) {
    (void)listId;
    return {};
  }
  virtual void OnContextCommand(int listId, int command) { (void)listId, (void)command; }
};

// Told of every change of a list, so that a view can follow it row by row. Each
// Begin... comes before the list changes and its End... after.
class ListObserver {
 public:
  virtual ~ListObserver() = default;
  virtual void ListReset() = 0;  // columns, order, styles or all rows changed
  virtual void RowChanged(int row) = 0;
  virtual void BeginInsertRow(int row) = 0;
  virtual void EndInsertRow() = 0;
  virtual void BeginRemoveRow(int row) = 0;
  virtual void EndRemoveRow() = 0;
  // The sort arrow or the filter changed; rows and cells did not.
  virtual void ViewStateChanged() {}
};

class CListCtrl {
 public:
  CListCtrl() = default;
  virtual ~CListCtrl() = default;
  CListCtrl(const CListCtrl&) = delete;
  CListCtrl& operator=(const CListCtrl&) = delete;

  void Attach(int id, ListOwner* owner) {
    id_ = id;
    owner_ = owner;
  }
  int Id() const { return id_; }

  int InsertColumn(int index, std::string_view title, int format, int width);
  int GetColumnCount() const { return static_cast<int>(columns_.size()); }
  const ListColumn& Column(int index) const { return columns_.at(index); }
  void SetColumnWidth(int index, int width);

  // Inserts at row (clamped to the row count); returns the index or -1.
  int InsertItem(int row, std::string_view text, int image = -1);
  bool DeleteItem(int row);
  bool DeleteAllItems();
  int GetItemCount() const { return static_cast<int>(rows_.size()); }
  // More for a row's tooltip, after its cell's text; empty for none.
  void SetRowToolTip(std::function<std::string(int row)> text) { rowToolTip_ = std::move(text); }
  std::string RowToolTip(int row) const { return rowToolTip_ ? rowToolTip_(row) : std::string(); }

  bool SetItemText(int row, int column, std::string_view text);
  std::string GetItemText(int row, int column) const;
  int GetItemImage(int row) const;
  bool SetItemImage(int row, int image);
  uintptr_t GetItemDataWord(int row) const;
  bool SetItemDataWord(int row, uintptr_t data);

  // Changes the bits of mask to those of state. The owner hears of it first.
  bool SetItemState(int row, uint32_t state, uint32_t mask);
  uint32_t GetItemState(int row, uint32_t mask) const;
  int GetSelectedCount() const;
  std::vector<int> SelectedRows() const;
  int FirstSelected() const;  // -1 when none

  // Reorders rows with a strict-weak "less" on rows.
  void SortRows(const std::function<bool(const ListRow&, const ListRow&)>& less);

  // The header's sort arrow: the column last sorted and its direction; -1 while
  // the list has not been sorted.
  void SetSortIndicator(int column, bool ascending);
  int SortIndicatorColumn() const { return sortColumn_; }
  bool SortIndicatorAscending() const { return sortAscending_; }

  // A filter typed above the list hides the rows that do not match in the view
  // only: rows, their order and their records stay as they are.
  void ShowFilter(bool show);  // hiding also clears the text
  bool FilterShown() const { return filterShown_; }
  void SetFilterText(std::string_view text);
  const std::string& FilterText() const { return filterText_; }
  // Whether a cell of the row contains the filter text, ignoring ASCII case;
  // every row matches an empty filter.
  bool RowMatchesFilter(int row) const;

  uint32_t GetExtendedStyle() const { return exStyle_; }
  void SetExtendedStyleBits(uint32_t style);
  void SetImageList(std::vector<int> iconIds);
  const std::vector<int>& ImageList() const { return images_; }

  const ListRow& Row(int row) const { return rows_.at(row); }

  // --- user input, from the skin or tests ---
  // A click or key that selects exactly these rows (the last one focused);
  // the owner hears of the new selection once it is made.
  void UserSelect(const std::vector<int>& rows);
  void UserClick() {
    Notify([&](ListOwner* o) { o->OnListClick(id_); });
  }
  void UserDoubleClick() {
    Notify([&](ListOwner* o) { o->OnListDoubleClick(id_); });
  }
  void UserColumnClick(int column) {
    Notify([&](ListOwner* o) { o->OnColumnClick(id_, column); });
  }
  std::vector<ContextItem> UserContextMenu() {
    return owner_ ? owner_->ContextMenuItems(id_) : std::vector<ContextItem>{};
  }
  void UserContextCommand(int command) {
    Notify([&](ListOwner* o) { o->OnContextCommand(id_, command); });
  }
  // Keys reaching the control; true when taken.
  virtual bool OnKeyDown(int key) {
    (void)key;
    return false;
  }

  void SetObserver(ListObserver* observer) { observer_ = observer; }

 protected:
  virtual void RowInserted(int row) { (void)row; }
  virtual void RowDeleting(int row) { (void)row; }
  virtual void ColumnInserted(int index) { (void)index; }
  void RowChangedNotify(int row) {
    if (observer_) observer_->RowChanged(row);
  }
  void ResetNotify() {
    if (observer_) observer_->ListReset();
  }
  std::vector<ListRow>& MutableRows() { return rows_; }

 private:
  template <typename F>
  void Notify(F f) {
    if (owner_) f(owner_);
  }
  bool Valid(int row) const { return row >= 0 && row < GetItemCount(); }

  int id_ = 0;
  ListOwner* owner_ = nullptr;
  ListObserver* observer_ = nullptr;
  std::vector<ListColumn> columns_;
  std::vector<ListRow> rows_;
  std::vector<int> images_;
  std::function<std::string(int)> rowToolTip_;
  uint32_t exStyle_ = 0;
  int sortColumn_ = -1;
  bool sortAscending_ = true;
  bool filterShown_ = false;
  std::string filterText_;
};

}  // namespace quorix
