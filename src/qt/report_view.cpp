#include "qt/report_view.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

#include "qt/report_model.h"
#include "ui/report_ctrl.h"

namespace quorix {

ReportView::ReportView(CListCtrl& list, QWidget* parent)
    : QTableView(parent), list_(list), model_(new ReportModel(list, this)) {
  setModel(model_);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSortingEnabled(false);
  setWordWrap(false);
  setTabKeyNavigation(false);
  setIconSize(QSize(16, 16));
  verticalHeader()->hide();
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  horizontalHeader()->setSectionsClickable(true);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setStretchLastSection(false);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);

  // The table view sizes a column to its contents on a divider double click;
  // the report list refuses that.
  disconnect(horizontalHeader(), &QHeaderView::sectionHandleDoubleClicked, this, nullptr);
  connect(horizontalHeader(), &QHeaderView::sectionHandleDoubleClicked, this,
          &ReportView::OnDividerDoubleClick);
  connect(horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int column) { list_.UserColumnClick(column); });
  connect(horizontalHeader(), &QHeaderView::sectionResized, this,
          [this](int column, int, int size) {
            if (!syncing_) list_.SetColumnWidth(column, size);
          });
  connect(model_, &ReportModel::structureChanged, this, &ReportView::ApplyStructure);
  connect(model_, &ReportModel::rowsMoving, this, [this] { moving_ = true; });
  connect(model_, &ReportModel::rowsMoved, this, [this] {
    moving_ = false;
    SyncSelectionFromList();
  });
  // A row's texts change far more often than its state (every reply): the
  // whole selection is read again only when this row's state differs.
  connect(model_, &ReportModel::rowStateChanged, this, [this](int row) {
    if (RowStateDiffers(row)) SyncSelectionFromList();
  });
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { UserSelectionChanged(); });
  ApplyStructure();
}

void ReportView::ApplyStructure() {
  syncing_ = true;
  const uint32_t ex = list_.GetExtendedStyle();
  setShowGrid((ex & kExGridLines) != 0);
  setSelectionBehavior((ex & kExFullRowSelect) ? QAbstractItemView::SelectRows
                                               : QAbstractItemView::SelectItems);
  for (int c = 0; c < list_.GetColumnCount(); ++c)
    horizontalHeader()->resizeSection(c, list_.Column(c).width);
  syncing_ = false;
  SyncSelectionFromList();
}

void ReportView::SyncSelectionFromList() {
  if (syncing_ || moving_) return;
  syncing_ = true;
  QItemSelection selection;
  const int last = std::max(model_->columnCount() - 1, 0);
  int focused = -1;
  for (int r = 0; r < model_->rowCount(); ++r) {
    if (list_.GetItemState(r, kStateSelected))
      selection.select(model_->index(r, 0), model_->index(r, last));
    if (list_.GetItemState(r, kStateFocused)) focused = r;
  }
  selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
  if (focused >= 0)
    selectionModel()->setCurrentIndex(model_->index(focused, 0), QItemSelectionModel::NoUpdate);
  syncing_ = false;
}

bool ReportView::RowStateDiffers(int row) const {
  const bool selected = list_.GetItemState(row, kStateSelected) != 0;
  const bool focused = list_.GetItemState(row, kStateFocused) != 0;
  return selected != selectionModel()->isRowSelected(row, QModelIndex()) ||
         focused != (currentIndex().row() == row);
}

void ReportView::UserSelectionChanged() {
  if (syncing_ || moving_) return;
  std::vector<int> rows;
  for (const QModelIndex& index : selectionModel()->selectedRows()) rows.push_back(index.row());
  std::sort(rows.begin(), rows.end());
  // The current row is the one the list focuses: last.
  const int current = selectionModel()->currentIndex().row();
  auto it = std::find(rows.begin(), rows.end(), current);
  if (it != rows.end()) std::rotate(it, it + 1, rows.end());
  syncing_ = true;
  list_.UserSelect(rows);
  syncing_ = false;
  // The owner may have changed states while hearing of the change.
  SyncSelectionFromList();
}

void ReportView::OnDividerDoubleClick(int column) {
  auto* report = dynamic_cast<CReportCtrl*>(&list_);
  if (report && report->OnDividerDoubleClick(column)) return;
  resizeColumnToContents(column);
}

void ReportView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space && list_.OnKeyDown(kKeySpace)) {
    event->accept();
    return;
  }
  QTableView::keyPressEvent(event);
}

void ReportView::mousePressEvent(QMouseEvent* event) {
  QTableView::mousePressEvent(event);
  pressed_ = event->button() == Qt::LeftButton;
}

void ReportView::mouseReleaseEvent(QMouseEvent* event) {
  QTableView::mouseReleaseEvent(event);
  // The list tells its owner of a click once the button is up.
  if (pressed_ && event->button() == Qt::LeftButton) {
    pressed_ = false;
    list_.UserClick();
  }
}

void ReportView::mouseDoubleClickEvent(QMouseEvent* event) {
  QTableView::mouseDoubleClickEvent(event);
  if (event->button() == Qt::LeftButton) {
    pressed_ = false;
    list_.UserDoubleClick();
  }
}

}  // namespace quorix
