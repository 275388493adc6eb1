// The list view over a report list: what the owner hears, and what the user sees.
#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>
#include <vector>

#include "gui_fixture.h"
#include "qt/report_model.h"
#include "qt/report_view.h"
#include "ui/report_ctrl.h"

namespace quorix {
namespace {

// Puts a ReportView over a CReportCtrl and checks traffic in both directions. User clicks and keys
// go from the view into the list's selection and on to the owner, which is recorded here. Changes
// made to the list in code must reach the view through the model, without a reset and without
// being reported back as if the user had made them. The list is attached to its owner and filled
// before the view is built on it.
class RecordingOwner : public ListOwner {
 public:
  void OnItemChanging(int, int row) override { changing.push_back(row); }
  void OnListClick(int) override { ++clicks; }
  void OnListDoubleClick(int) override { ++doubleClicks; }
  void OnColumnClick(int, int column) override { columnClicks.push_back(column); }
  std::vector<int> changing;
  std::vector<int> columnClicks;
  int clicks = 0;
  int doubleClicks = 0;
};

class ReportViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::App();
    list_.Attach(1003, &owner_);
    list_.OnAttach();
    list_.InsertColumn(0, "S", kFormatCenter, 20);
    list_.InsertColumn(1, "IP Address", kFormatLeft, 95);
    list_.InsertColumn(2, "System Name", kFormatLeft, 40);
    list_.SetImageList({186, 188});
    for (int i = 0; i < 3; ++i) {
      list_.InsertItem(i, "", i == 1 ? 1 : -1);
      list_.SetItemText(i, 1, "10.0.0." + std::to_string(i + 1));
      list_.SetItemText(i, 2, "a rather long system name that does not fit");
    }
    list_.SetExtendedStyle(kExGridLines | kExFullRowSelect);
    view_ = std::make_unique<ReportView>(list_);
    view_->resize(400, 200);
    view_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view_.get()));
  }

  // The point is in viewport coordinates, so mouse events must be sent to the viewport and not to
  // the view.
  QPoint CellCentre(int row, int column) {
    return view_->visualRect(view_->Model()->index(row, column)).center();
  }

  // The order matters on destruction: the view goes before the list it shows, and the list before
  // the owner it points to.
  RecordingOwner owner_;
  CReportCtrl list_;
  std::unique_ptr<ReportView> view_;
};

TEST_F(ReportViewTest, ShowsTextsColoursImagesAndGridLines) {
  ReportModel& m = *view_->Model();
  EXPECT_EQ(m.rowCount(), 3);
  EXPECT_EQ(m.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "IP Address");
  EXPECT_EQ(m.index(2, 1).data().toString(), "10.0.0.3");
  EXPECT_TRUE(view_->showGrid());
  EXPECT_EQ(view_->selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_EQ(view_->horizontalHeader()->sectionSize(1), 95);

  // Image 1 of the image list in the first column only; rows without one show none.
  EXPECT_FALSE(m.index(1, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
  EXPECT_FALSE(m.index(1, 1).data(Qt::DecorationRole).isValid());
  EXPECT_FALSE(m.index(0, 0).data(Qt::DecorationRole).isValid());

  // Column -1 colours the whole row, which is why column 2 is checked. Row -1 further down reaches
  // row 1 as well and takes its colour away.
  list_.SetItemTextColor(1, -1, kRed, true);
  EXPECT_EQ(m.index(1, 2).data(Qt::ForegroundRole).value<QColor>(), QColor(255, 0, 0));
  EXPECT_FALSE(m.index(0, 2).data(Qt::ForegroundRole).isValid());
  list_.SetItemTextColor(-1, -1, kDefaultColour, true);
  EXPECT_FALSE(m.index(1, 2).data(Qt::ForegroundRole).isValid());

  // Rows added later appear.
  list_.InsertItem(3, "");
  list_.SetItemText(3, 1, "10.0.0.9");
  EXPECT_EQ(m.index(3, 1).data().toString(), "10.0.0.9");
}

TEST_F(ReportViewTest, ClicksSelectRowsAndTellTheOwner) {
  QTest::mouseClick(view_->viewport(), Qt::LeftButton, {}, CellCentre(1, 1));
  EXPECT_EQ(list_.SelectedRows(), std::vector<int>{1});
  EXPECT_EQ(owner_.clicks, 1);
  EXPECT_FALSE(owner_.changing.empty());

  // Ctrl adds a row: extended selection.
  QTest::mouseClick(view_->viewport(), Qt::LeftButton, Qt::ControlModifier, CellCentre(2, 2));
  EXPECT_EQ(list_.SelectedRows(), (std::vector<int>{1, 2}));
  EXPECT_EQ(list_.GetItemState(2, kStateFocused), uint32_t{kStateFocused});

  QTest::mouseDClick(view_->viewport(), Qt::LeftButton, {}, CellCentre(0, 1));
  EXPECT_EQ(owner_.doubleClicks, 1);

  // A selection the model makes shows in the view.
  list_.UserSelect({});
  list_.SetItemState(2, kStateSelected, kStateSelected);
  ASSERT_EQ(view_->selectionModel()->selectedRows().size(), 1);
  EXPECT_EQ(view_->selectionModel()->selectedRows()[0].row(), 2);
}

// A monitored row is rebuilt (removed and inserted again) on every tick: the
// view follows that one row without a reset, keeps the other rows' selection,
// and hands nothing back to the owner while the rows move.
TEST_F(ReportViewTest, ARowRemovedAndInsertedMovesOnlyThatRow) {
  list_.UserSelect({0, 2});
  // The selection just made may have been recorded; clearing it leaves only what the row moves
  // themselves report.
  owner_.changing.clear();
  QSignalSpy resets(view_->Model(), &QAbstractItemModel::modelReset);
  QSignalSpy inserted(view_->Model(), &QAbstractItemModel::rowsInserted);
  QSignalSpy removed(view_->Model(), &QAbstractItemModel::rowsRemoved);

  for (int row : {0, 1}) {
    list_.DeleteItem(row);
    list_.InsertItem(row, "", 1);
    list_.SetItemText(row, 1, "10.0.9." + std::to_string(row));
  }
  EXPECT_EQ(resets.count(), 0);
  ASSERT_EQ(removed.count(), 2);
  ASSERT_EQ(inserted.count(), 2);
  // The signal arguments are parent, first and last, so this is the first row of the second
  // removal, and the next line is the last row of the second insertion. Both are 1, so a single
  // row was touched.
  EXPECT_EQ(removed[1][1].toInt(), 1);
  EXPECT_EQ(inserted[1][2].toInt(), 1);
  EXPECT_TRUE(owner_.changing.empty());

  EXPECT_EQ(list_.SelectedRows(), std::vector<int>{2});
  QModelIndexList shown = view_->selectionModel()->selectedRows();
  ASSERT_EQ(shown.size(), 1);
  EXPECT_EQ(shown[0].row(), 2);
  // The current row has to follow the move too, or the next arrow key would start from the wrong
  // place.
  EXPECT_EQ(view_->currentIndex().row(), 2);
  EXPECT_EQ(view_->Model()->data(view_->Model()->index(0, 1), Qt::DisplayRole).toString(),
            "10.0.9.0");
  EXPECT_EQ(view_->Model()->rowCount(), 3);

  // Removing the focused, selected row leaves nothing selected in either.
  list_.DeleteItem(2);
  EXPECT_TRUE(list_.SelectedRows().empty());
  EXPECT_TRUE(view_->selectionModel()->selectedRows().empty());
  EXPECT_TRUE(owner_.changing.empty());
  EXPECT_EQ(resets.count(), 0);
}

// A header click is only passed on to the owner. This owner merely records it, so the rows must
// stay as they were.
TEST_F(ReportViewTest, HeaderClicksGoToTheOwnerAndNothingSortsItself) {
  QHeaderView* h = view_->horizontalHeader();
  QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                    QPoint(h->sectionViewportPosition(1) + 10, h->height() / 2));
  EXPECT_EQ(owner_.columnClicks, std::vector<int>{1});
  EXPECT_EQ(list_.GetItemText(0, 1), "10.0.0.1");
}

// An item view normally changes the selection on Space, and Ctrl+Space would toggle the current
// row off. Neither may happen here, and the owner must hear nothing.
TEST_F(ReportViewTest, SpaceBarChangesNoSelection) {
  QTest::mouseClick(view_->viewport(), Qt::LeftButton, {}, CellCentre(0, 1));
  QTest::keyClick(view_.get(), Qt::Key_Down);
  ASSERT_EQ(list_.SelectedRows(), std::vector<int>{1});
  // Counted after the click and the Down key, which do report changes, so just the two Space
  // presses are measured.
  const size_t changes = owner_.changing.size();
  QTest::keyClick(view_.get(), Qt::Key_Space);
  QTest::keyClick(view_.get(), Qt::Key_Space, Qt::ControlModifier);
  EXPECT_EQ(list_.SelectedRows(), std::vector<int>{1});
  EXPECT_EQ(owner_.changing.size(), changes);
  EXPECT_EQ(view_->selectionModel()->selectedRows().size(), 1);
}

// A table view normally fits a column to its contents when its divider is double-clicked. Here the
// width must stay 40 both in the header and in the list's own column record.
TEST_F(ReportViewTest, DividerDoubleClickKeepsTheWidth) {
  QHeaderView* h = view_->horizontalHeader();
  // The divider at the right edge of "System Name", whose texts are much wider.
  const int x = h->sectionViewportPosition(2) + h->sectionSize(2) - 1;
  QTest::mouseDClick(h->viewport(), Qt::LeftButton, {}, QPoint(x, h->height() / 2));
  EXPECT_EQ(h->sectionSize(2), 40);
  EXPECT_EQ(list_.Column(2).width, 40);
}

}  // namespace
}  // namespace quorix
