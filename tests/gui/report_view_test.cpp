// The list view over a report list: what the owner hears, and what the user sees.
#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstdio>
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

TEST_F(ReportViewTest, DividerDoubleClickKeepsTheWidth) {
  QHeaderView* h = view_->horizontalHeader();
  // The divider at the right edge of "System Name", whose texts are much wider.
  const int x = h->sectionViewportPosition(2) + h->sectionSize(2) - 1;
  const int shown = h->sectionSize(2);
  QTest::mouseDClick(h->viewport(), Qt::LeftButton, {}, QPoint(x, h->height() / 2));
  EXPECT_EQ(h->sectionSize(2), shown);
  EXPECT_EQ(list_.Column(2).width, 40);
}

// Contrast of two colours as small text needs it: (lighter + 0.05) / (darker + 0.05)
// of their relative luminances.
double Contrast(const QColor& a, const QColor& b) {
  auto luminance = [](const QColor& c) {
    auto linear = [](double v) {
      v /= 255;
      return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.red()) + 0.7152 * linear(c.green()) + 0.0722 * linear(c.blue());
  };
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The loader-mode red is the list's own red on a light base; on a dark one it is
// a lighter red that reads at 4.5:1, and it follows a palette changed while shown.
TEST_F(ReportViewTest, RedRowsReadOnLightAndDarkBases) {
  list_.SetItemTextColor(1, -1, kRed, true);
  ReportModel& m = *view_->Model();
  auto shown = [&] { return m.index(1, 2).data(Qt::ForegroundRole).value<QColor>(); };
  const QColor light = view_->palette().color(QPalette::Base);
  ASSERT_GT(light.lightness(), 200) << "the default palette is not light here";
  EXPECT_EQ(shown(), QColor(255, 0, 0));
  std::printf("red on the default base %s: %.2f:1\n", qPrintable(light.name()),
              Contrast(shown(), light));

  for (const char* base : {"#444444", "#2a2a2a", "#1e1e1e", "#000000", "#3c2020"}) {
    QPalette dark = view_->palette();
    dark.setColor(QPalette::Base, QColor(base));
    dark.setColor(QPalette::Text, Qt::white);
    view_->setPalette(dark);
    const QColor c = shown();
    EXPECT_GE(Contrast(c, QColor(base)), 4.5) << base << " " << qPrintable(c.name());
    // Still a red: the red channel leads and the others stay level.
    EXPECT_EQ(c.red(), 255) << base;
    EXPECT_EQ(c.green(), c.blue()) << base;
    EXPECT_LT(c.green(), 200) << base;
    std::printf("red on %s: %.2f:1 before, %.2f:1 as %s\n", base,
                Contrast(QColor(255, 0, 0), QColor(base)), Contrast(c, QColor(base)),
                qPrintable(c.name()));
  }
  // Back to the light palette: the exact red again; rows without a colour keep none.
  QPalette back = view_->palette();
  back.setColor(QPalette::Base, light);
  view_->setPalette(back);
  EXPECT_EQ(shown(), QColor(255, 0, 0));
  EXPECT_FALSE(m.index(0, 2).data(Qt::ForegroundRole).isValid());
}

// A wider view gives its room to the last column and leaves the others at their
// widths; the list keeps every column's own width (what window.ini keeps).
TEST_F(ReportViewTest, TheLastColumnTakesTheRoomTheOthersLeave) {
  QHeaderView* h = view_->horizontalHeader();
  auto room = [&] { return view_->viewport()->width() - h->sectionSize(0) - h->sectionSize(1); };
  // (The header's least section width may be more than the first column's 20.)
  const int first = h->sectionSize(0);
  for (int width : {400, 700, 520}) {
    view_->resize(width, 200);
    QCoreApplication::processEvents();
    EXPECT_EQ(h->sectionSize(0), first) << width;
    EXPECT_EQ(h->sectionSize(1), 95) << width;
    EXPECT_EQ(h->sectionSize(2), room()) << width;
    EXPECT_EQ(h->sectionViewportPosition(2) + h->sectionSize(2), view_->viewport()->width());
  }
  // A narrow view shows the last column at its own width, with a scroll bar.
  view_->resize(120, 200);
  QCoreApplication::processEvents();
  EXPECT_EQ(h->sectionSize(2), 40);
  // A user's width for another column is kept; the last column fills after it.
  view_->resize(520, 200);
  QCoreApplication::processEvents();
  h->resizeSection(1, 150);
  EXPECT_EQ(list_.Column(1).width, 150);
  EXPECT_EQ(h->sectionSize(2), room());
  EXPECT_EQ(list_.Column(0).width, 20);
  EXPECT_EQ(list_.Column(2).width, 40);
}

}  // namespace
}  // namespace quorix
