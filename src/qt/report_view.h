// The list view of a report list: grid lines and full-row extended selection as
// the list's extended style says, header clicks to the owner, clicks and double
// clicks to the owner, the space bar to the control first. Beyond the list
// control: the header's sort arrow, a context menu of the owner's commands and a
// filter line (Ctrl+F) that hides the rows without the text in the view only.
#pragma once

#include <QTableView>

class QLineEdit;

#include "platform/list_ctrl.h"

namespace quorix {

class ReportModel;

class ReportView : public QTableView {
  Q_OBJECT

 public:
  explicit ReportView(CListCtrl& list, QWidget* parent = nullptr);

  CListCtrl& List() const { return list_; }
  ReportModel* Model() const { return model_; }
  // The filter line, a sibling the window places above the list while shown.
  QLineEdit* FilterBar() const { return filterBar_; }
  // The name the filter line is announced by; its clear button's is "Clear "
  // and that name.
  void NameFilterBar(const QString& name);
  // The height at which the list shows its header and this many rows.
  int HeightForRows(int rows) const;

 signals:
  void filterShownChanged();

 protected:
  bool event(QEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

 private:
  void ApplyStructure();
  bool RowStateDiffers(int row) const;
  void SyncSelectionFromList();
  void UserSelectionChanged();
  void OnDividerDoubleClick(int column);
  void ApplyViewState();
  void ApplySortIndicator();
  // Hides the rows first..last (all when last is -1) that do not match the filter.
  void ApplyFilter(int first = 0, int last = -1);
  void FilterTyped(const QString& text);
  // The last column takes the room the others leave in a wider view (and keeps
  // its own width in a narrower one).
  void FillWithLastColumn();

  CListCtrl& list_;
  ReportModel* model_;
  QLineEdit* filterBar_ = nullptr;
  bool filterShown_ = false;
  bool syncing_ = false;
  bool moving_ = false;  // between rowsMoving and rowsMoved
  bool pressed_ = false;
};

}  // namespace quorix
