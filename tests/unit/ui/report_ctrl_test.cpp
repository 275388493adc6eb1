/*
 * Checks the list control's row records, colours, states and styles on a CReportCtrl with two
 * columns and three rows. Each row keeps one colour slot per column, so adding a column has to add
 * a slot to the rows already there. In colour calls -1 stands for all rows or all columns.
 * Deleting rows moves the later ones up, so the tests then recognise a row by its text and not by
 * its number.
 */
#include "ui/report_ctrl.h"

#include <gtest/gtest.h>

namespace quorix {
namespace {

class ReportCtrlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    list.InsertColumn(0, "A", kFormatLeft, 10);
    list.InsertColumn(1, "B", kFormatLeft, 10);
    // The owner values 100 to 102 differ from the row numbers, so mixing up the two shows in a
    // test.
    for (int i = 0; i < 3; ++i) list.InsertItem(i, "row" + std::to_string(i), -1, 100 + i);
  }
  CReportCtrl list;
};

TEST_F(ReportCtrlTest, ColumnAddedAfterRowsGetsSystemColourSlotInEveryRow) {
  // Everything is made red before the column is added, so a new slot that copied its neighbour
  // would be noticed.
  list.SetItemTextColor(-1, -1, kRed, false);
  list.InsertColumn(1, "New", kFormatLeft, 10);
  for (int row = 0; row < 3; ++row) {
    ASSERT_EQ(list.RowData(row)->textColours.size(), 3u);
    EXPECT_EQ(list.TextColour(row, 0), kRed);
    EXPECT_EQ(list.TextColour(row, 1), kSystemText);
    EXPECT_EQ(list.BackColour(row, 1), kSystemWindow);
    // The new column took place 1, so the old column 1 is now 2 and must have brought its red
    // along.
    EXPECT_EQ(list.TextColour(row, 2), kRed);
  }
}

TEST_F(ReportCtrlTest, TextColourCoversCellRowColumnOrEverything) {
  struct Case {
    int row, column;
    std::vector<std::pair<int, int>> red;
  };
  // The last case names a row and a column that do not exist; both then count as -1, and all six
  // cells turn red.
  const Case cases[] = {
      {1, 1, {{1, 1}}},
      {1, -1, {{1, 0}, {1, 1}}},
      {-1, 0, {{0, 0}, {1, 0}, {2, 0}}},
      {7, 9, {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}}},
  };
  for (const auto& c : cases) {
    // Clears the red of the case before. A cell set to kDefaultColour reads back as kSystemText.
    list.SetItemTextColor(-1, -1, kDefaultColour, false);
    list.SetItemTextColor(c.row, c.column, kRed, true);
    for (int r = 0; r < 3; ++r) {
      for (int col = 0; col < 2; ++col) {
        bool expectRed = std::find(c.red.begin(), c.red.end(), std::pair{r, col}) != c.red.end();
        EXPECT_EQ(list.TextColour(r, col), expectRed ? kRed : kSystemText)
            << "case " << c.row << "," << c.column << " cell " << r << "," << col;
      }
    }
  }
  list.SetItemTextColor(-1, -1, kDefaultColour, false);
  EXPECT_EQ(list.TextColour(2, 1), kSystemText);
}

TEST_F(ReportCtrlTest, ItemDataIsTheOwnerValueNotTheRecordAddress) {
  EXPECT_EQ(list.GetItemData(1), 101u);
  list.SetItemData(1, 7);
  EXPECT_EQ(list.GetItemData(1), 7u);
  // The owner value and the word behind GetItemDataWord are separate: setting the first to 7 must
  // not show up in the second.
  EXPECT_NE(list.GetItemDataWord(1), 7u);
}

TEST_F(ReportCtrlTest, DeletingRowsLeavesNoRecordAndAllReturnsTheCount) {
  list.DeleteItem(0);
  EXPECT_EQ(list.GetItemCount(), 2);
  EXPECT_EQ(list.GetItemText(0, 0), "row1");
  EXPECT_EQ(list.DeleteAllItems(kRowAny), 2);
  EXPECT_EQ(list.GetItemCount(), 0);
}

TEST_F(ReportCtrlTest, StateMasksCountFindAndDelete) {
  list.SetItemStates(0, kRowSelected);
  list.SetItemStates(2, kRowSelected | kRowFocused);
  // A row counts when it has all the states in the mask: rows 0 and 2 are selected, but only row 2
  // is focused as well. A mask of 0 matches no row.
  EXPECT_EQ(list.GetItemCount(kRowSelected), 2);
  EXPECT_EQ(list.GetItemCount(kRowUnselected), 1);
  EXPECT_EQ(list.GetItemCount(kRowSelected | kRowFocused), 1);
  EXPECT_EQ(list.GetItemCount(0), 0);
  // The search starts after the given row, so -1 starts at the top and the last hit can be passed
  // in to find the next: 0, then 2, then -1 for none.
  EXPECT_EQ(list.FindItem(kRowSelected, -1), 0);
  EXPECT_EQ(list.FindItem(kRowSelected, 0), 2);
  EXPECT_EQ(list.FindItem(kRowSelected, 2), -1);
  // Each missing state is reported by its own opposite bit, so a row without any state does not
  // read as 0. Setting 0 is refused.
  EXPECT_EQ(list.GetItemStates(1), kRowUnselected | kRowUnchecked | kRowUnfocused);
  EXPECT_FALSE(list.SetItemStates(1, 0));
  // Rows 0 and 2 go although the numbers shift while deleting; the row between them stays and
  // becomes row 0.
  EXPECT_EQ(list.DeleteAllItems(kRowSelected), 2);
  ASSERT_EQ(list.GetItemCount(), 1);
  EXPECT_EQ(list.GetItemText(0, 0), "row1");
}

TEST_F(ReportCtrlTest, SpaceBarIsSwallowedAndDividerDoubleClickKeepsWidth) {
  list.SetItemStates(1, kRowSelected);
  // True means the key was dealt with here. Space must leave the selection as it was, so the count
  // below is still 1.
  EXPECT_TRUE(list.OnKeyDown(kKeySpace));
  EXPECT_FALSE(list.OnKeyDown('A'));
  EXPECT_EQ(list.GetItemCount(kRowSelected), 1);
  EXPECT_TRUE(list.OnDividerDoubleClick(0));
  EXPECT_EQ(list.Column(0).width, 10);
}

TEST_F(ReportCtrlTest, AttachingDropsTemplateExtendedStyles) {
  list.SetExtendedStyleBits(kExGridLines | kExFullRowSelect);
  // Attaching drops the two bits set before it and leaves 0x4002. Styles wanted by a dialog have
  // to be set afterwards, where they are added to that value.
  list.OnAttach();
  EXPECT_EQ(list.GetExtendedStyle(), 0x4002u);
  list.SetExtendedStyle(kExGridLines | kExFullRowSelect);
  EXPECT_EQ(list.GetExtendedStyle(), 0x4002u | kExGridLines | kExFullRowSelect);
  // Of the input 0x220A, bit 0x8 is still in the result; 0x2202 is gone and 0x50300001 has been
  // added.
  EXPECT_EQ(CReportCtrl::FixedStyle(0x2202 | 0x8), 0x50300009u);
}

}  // namespace
}  // namespace quorix
