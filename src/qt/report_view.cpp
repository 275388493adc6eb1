#include "qt/report_view.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QToolButton>
#include <algorithm>

#include "qt/report_model.h"
#include "ui/report_ctrl.h"

namespace quorix {
namespace {

bool IsFindKey(const QKeyEvent* e) {
  return e->matches(QKeySequence::Find) ||
         (e->key() == Qt::Key_F && e->modifiers() == Qt::ControlModifier);
}

// Escape in the filter line clears and hides it; every other key is the line's.
class FilterLine : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;
  std::function<void()> onEscape;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Escape && onEscape) {
      event->accept();
      onEscape();
      return;
    }
    QLineEdit::keyPressEvent(event);
  }
};

}  // namespace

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
  model_->SetBase(palette().color(QPalette::Base));

  // The table view sizes a column to its contents on a divider double click;
  // the report list refuses that.
  disconnect(horizontalHeader(), &QHeaderView::sectionHandleDoubleClicked, this, nullptr);
  connect(horizontalHeader(), &QHeaderView::sectionHandleDoubleClicked, this,
          &ReportView::OnDividerDoubleClick);
  connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
    list_.UserColumnClick(column);
    // The header flips its own arrow on a click; the list says where it is.
    ApplySortIndicator();
  });
  connect(horizontalHeader(), &QHeaderView::sectionResized, this,
          [this](int column, int, int size) {
            if (syncing_) return;
            // The last column shows the room left; a user's drag past it is kept.
            const bool last = column == list_.GetColumnCount() - 1;
            if (!last || size > viewport()->width() - horizontalHeader()->sectionPosition(column))
              list_.SetColumnWidth(column, size);
            FillWithLastColumn();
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
  connect(model_, &ReportModel::viewStateChanged, this, &ReportView::ApplyViewState);
  // Rows that change or arrive are matched against the filter as they come.
  connect(model_, &QAbstractItemModel::dataChanged, this,
          [this](const QModelIndex& from, const QModelIndex& to) {
            ApplyFilter(from.row(), to.row());
          });
  connect(model_, &QAbstractItemModel::rowsInserted, this,
          [this](const QModelIndex&, int from, int to) { ApplyFilter(from, to); });

  auto* bar = new FilterLine(parent);
  bar->setObjectName(QStringLiteral("filter_%1").arg(list_.Id()));
  bar->setPlaceholderText(QStringLiteral("Filter"));
  bar->setClearButtonEnabled(true);
  bar->hide();
  bar->onEscape = [this] {
    list_.ShowFilter(false);
    setFocus();
  };
  connect(bar, &QLineEdit::textChanged, this, &ReportView::FilterTyped);
  filterBar_ = bar;
  ApplyStructure();
}

void ReportView::NameFilterBar(const QString& name) {
  filterBar_->setAccessibleName(name);
  const QString clear = QStringLiteral("Clear ") + name;
  for (QToolButton* button : filterBar_->findChildren<QToolButton*>()) {
    button->setAccessibleName(clear);
    button->setToolTip(clear);
  }
}

int ReportView::HeightForRows(int rows) const {
  const int header = horizontalHeader()->sizeHint().height();
  const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  return header + rows * verticalHeader()->defaultSectionSize() + scrollBar + 2 * frameWidth();
}

void ReportView::ApplyViewState() {
  ApplySortIndicator();
  if (filterBar_->text() != QString::fromStdString(list_.FilterText()))
    filterBar_->setText(QString::fromStdString(list_.FilterText()));
  ApplyFilter();
  if (filterShown_ != list_.FilterShown()) {
    filterShown_ = list_.FilterShown();
    filterBar_->setVisible(filterShown_);
    emit filterShownChanged();
    if (filterShown_) filterBar_->setFocus();
  }
}

void ReportView::ApplySortIndicator() {
  QHeaderView* header = horizontalHeader();
  const int column = list_.SortIndicatorColumn();
  // A list that was never sorted shows no arrow, as before any column click.
  header->setSortIndicatorShown(column >= 0);
  if (column >= 0)
    header->setSortIndicator(
        column, list_.SortIndicatorAscending() ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void ReportView::ApplyFilter(int first, int last) {
  const int rows = model_->rowCount();
  if (last < 0 || last >= rows) last = rows - 1;
  for (int r = std::max(first, 0); r <= last; ++r) {
    const bool hide = !list_.RowMatchesFilter(r);
    if (isRowHidden(r) != hide) setRowHidden(r, hide);
  }
}

void ReportView::FilterTyped(const QString& text) {
  if (text.toStdString() == list_.FilterText()) return;
  list_.SetFilterText(text.toStdString());
  // A row the filter hides is no longer chosen: the buttons act on what is seen.
  std::vector<int> keep;
  for (int row : list_.SelectedRows())
    if (list_.RowMatchesFilter(row)) keep.push_back(row);
  if (keep.size() != list_.SelectedRows().size()) list_.UserSelect(keep);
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
  FillWithLastColumn();
  SyncSelectionFromList();
  ApplySortIndicator();
  // A reset shows every row again.
  ApplyFilter();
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

bool ReportView::event(QEvent* event) {
  // Ctrl+F in a list filters that list, before the window's own Ctrl+F.
  if (event->type() == QEvent::ShortcutOverride && IsFindKey(static_cast<QKeyEvent*>(event))) {
    event->accept();
    return true;
  }
  const bool handled = QTableView::event(event);
  // A desktop that turns dark changes the base the row colours are drawn on.
  if (event->type() == QEvent::PaletteChange) model_->SetBase(palette().color(QPalette::Base));
  return handled;
}

bool ReportView::viewportEvent(QEvent* event) {
  const bool handled = QTableView::viewportEvent(event);
  if (event->type() == QEvent::Resize) FillWithLastColumn();
  return handled;
}

void ReportView::FillWithLastColumn() {
  const int last = list_.GetColumnCount() - 1;
  QHeaderView* header = horizontalHeader();
  if (last < 0 || last >= header->count()) return;
  int others = 0;
  for (int c = 0; c < last; ++c) others += header->sectionSize(c);
  // The list's own width stays the column's: only the view shows it wider.
  const int width = std::max(list_.Column(last).width, viewport()->width() - others);
  if (header->sectionSize(last) == width) return;
  const bool was = syncing_;
  syncing_ = true;
  header->resizeSection(last, width);
  syncing_ = was;
}

void ReportView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space && list_.OnKeyDown(kKeySpace)) {
    event->accept();
    return;
  }
  if (IsFindKey(event)) {
    event->accept();
    if (list_.FilterShown())
      filterBar_->setFocus();
    else
      list_.ShowFilter(true);
    return;
  }
  QTableView::keyPressEvent(event);
}

QModelIndex ReportView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
  // A list of rows: Home and End go to its first and last row, not column.
  if (action == MoveHome || action == MoveEnd) modifiers |= Qt::ControlModifier;
  return QTableView::moveCursor(action, modifiers);
}

void ReportView::contextMenuEvent(QContextMenuEvent* event) {
  const std::vector<ContextItem> items = list_.UserContextMenu();
  if (items.empty()) return;
  QMenu menu(this);
  menu.setObjectName(QStringLiteral("context_%1").arg(list_.Id()));
  for (const ContextItem& item : items) {
    QAction* action = menu.addAction(QString::fromStdString(item.text));
    action->setData(item.command);
    // Shown beside the item; the window's own key runs it.
    if (!item.shortcut.empty())
      action->setShortcut(QKeySequence(QString::fromStdString(item.shortcut)));
    action->setShortcutContext(Qt::WidgetShortcut);
  }
  QPoint at = event->globalPos();
  if (event->reason() == QContextMenuEvent::Keyboard && currentIndex().isValid())
    at = viewport()->mapToGlobal(visualRect(currentIndex()).center());
  QAction* chosen = menu.exec(at);
  if (chosen) list_.UserContextCommand(chosen->data().toInt());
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
