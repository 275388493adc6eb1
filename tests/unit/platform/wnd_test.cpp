/*
 * Drives the window model without a display: dialogs, menus, lists and message boxes are operated
 * through the calls a user's actions would make, then their state is read back. Recorder and
 * SelectionOwner log the callbacks they receive, so tests can check which notifications were sent
 * and how many. Posted messages need a QueuedGuiDispatcher and arrive only when it is pumped.
 * Message boxes are answered by a recording host, which must exist before a box is opened.
 */
#include "platform/wnd.h"

#include <gtest/gtest.h>

#include "platform/list_ctrl.h"
#include "platform/message_box.h"
#include "support/queued_gui_dispatcher.h"
#include "support/recording_message_box_host.h"

namespace quorix {
namespace {

DialogTemplate SampleTemplate() {
  // Each control has a different behaviour to test. The last value of box 10 is its text limit, so
  // typing 123456 leaves 1234. Box 11 is read-only, the two radio buttons exclude each other, and
  // button 40 starts disabled.
  DialogTemplate t;
  t.title = "Sample";
  t.controls = {
      {10, ControlKind::Edit, "", {}, 0, 4},
      {11, ControlKind::Edit, "fixed", {}, kStyleReadOnly},
      {20, ControlKind::AutoRadio, "Static"},
      {21, ControlKind::AutoRadio, "DHCP"},
      {30, ControlKind::IpAddress},
      {40, ControlKind::PushButton, "Go", {}, kStyleDisabled},
      {kNoId, ControlKind::Label, "label"},
  };
  return t;
}

class Recorder : public CDialog {
 public:
  Recorder() : CDialog(SampleTemplate()) {}
  std::vector<int> commands;
  std::vector<int> messages;

 protected:
  void OnCommand(int id) override {
    commands.push_back(id);
    // The base class must still see the command, because its handling of OK is what ends the
    // dialog in the modal test.
    CDialog::OnCommand(id);
  }
  // Messages are logged and not passed on, so the posted-message test sees just what the queue
  // delivered.
  void WindowProc(int message, uintptr_t, intptr_t) override { messages.push_back(message); }
};

TEST(DialogModel, TypingKeepsAtMostTheLimitAndReadOnlyBoxesRefuse) {
  Recorder d;
  d.TypeText(10, "123456");
  EXPECT_EQ(d.GetDlgItemText(10), "1234");
  d.TypeText(11, "changed");
  EXPECT_EQ(d.GetDlgItemText(11), "fixed");
  d.EnableWindow(10, false);
  d.TypeText(10, "9");
  EXPECT_EQ(d.GetDlgItemText(10), "1234");
}

TEST(DialogModel, AutomaticRadioButtonsCheckThemselvesAndUncheckTheOthers) {
  Recorder d;
  d.Click(20);
  d.Click(21);
  EXPECT_FALSE(d.IsDlgButtonChecked(20));
  EXPECT_TRUE(d.IsDlgButtonChecked(21));
  EXPECT_EQ(d.commands, (std::vector<int>{20, 21}));
  d.Click(40);  // disabled
  // The count is still 2 because a click on a disabled button sends no command.
  EXPECT_EQ(d.commands.size(), 2u);
}

TEST(DialogModel, IpAddressControlReadsBlankFieldsAsZero) {
  Recorder d;
  EXPECT_TRUE(d.IsIpAddressBlank(30));
  EXPECT_EQ(d.GetIpAddress(30), 0u);
  d.SetIpField(30, 0, "10");
  d.SetIpField(30, 3, "7");
  EXPECT_EQ(d.GetIpAddress(30), 0x0A000007u);
  d.SetIpAddress(30, 0xC0A80101);
  EXPECT_EQ(d.GetIpField(30, 1), "168");
  // Two limits apply in turn: the field keeps three of the four digits, and reading the address
  // then caps 999 at 255. The field's text itself stays 999.
  d.SetIpField(30, 2, "9999");
  EXPECT_EQ(d.GetIpField(30, 2), "999");
  EXPECT_EQ(d.GetIpAddress(30) >> 8 & 0xFF, 255u);
}

TEST(DialogModel, PostedMessagesRunOnTheGuiQueueAndNotAfterTheWindowIsGone) {
  QueuedGuiDispatcher queue;
  // Held by pointer so that the dialog can be destroyed while a message for it is still queued.
  auto d = std::make_unique<Recorder>();
  d->PostMessage(33275, 0, 1);
  EXPECT_TRUE(d->messages.empty());
  EXPECT_EQ(queue.RunPending(), 1);
  EXPECT_EQ(d->messages, (std::vector<int>{33275}));
  // This message outlives its window. The queue still runs and counts the entry, but its handler
  // must notice that the dialog is gone before using it.
  d->PostMessage(33275, 0, 1);
  d.reset();
  EXPECT_EQ(queue.RunPending(), 1);  // ran, and touched nothing
}

TEST(DialogModel, OkAndCancelEndTheDialogAndHeadlessModalEndsWithCancel) {
  Recorder d;
  EXPECT_EQ(d.DoModal(), kIdCancelButton);
  EXPECT_TRUE(d.Initialized());
  d.Click(kIdOkButton);
  EXPECT_TRUE(d.IsEnded());
  EXPECT_EQ(d.Result(), kIdOkButton);
}

TEST(DialogModel, TimersAreKeptByIdWithTheirPeriod) {
  Recorder d;
  d.SetTimer(1, 15000);
  d.SetTimer(3, 125000);
  // Setting a running timer again replaces its period and adds no second timer, so after timer 3
  // is killed only one id is left.
  d.SetTimer(1, 300000);
  EXPECT_EQ(d.TimerPeriod(1), 300000);
  d.KillTimer(3);
  EXPECT_EQ(d.RunningTimers(), (std::vector<int>{1}));
}

TEST(MenuModel, CheckMarksAndRemovalByIdAtAnyDepth) {
  Menu menu({{0,
              "Option",
              {{0, "Refresh time", {{32778, "15 secs"}, {32779, "30 secs"}}},
               {32793, "Group Interval"}}}});
  int changes = 0;
  menu.onChange = [&] { ++changes; };
  EXPECT_TRUE(menu.CheckMenuItem(32779, true));
  EXPECT_TRUE(menu.IsChecked(32779));
  EXPECT_FALSE(menu.IsChecked(32778));
  EXPECT_TRUE(menu.RemoveMenuItem(32793));
  EXPECT_FALSE(menu.Contains(32793));
  EXPECT_FALSE(menu.CheckMenuItem(32793, true));
  // Only the successful check and the removal are announced. The attempt to check the removed item
  // returns false and raises no change.
  EXPECT_EQ(changes, 2);
}

class SelectionOwner : public ListOwner {
 public:
  void OnItemChanging(int listId, int row) override { events.push_back({listId, row}); }
  std::vector<std::pair<int, int>> events;
};

TEST(ListModel, UserSelectionAnnouncesEachChangeToTheOwnerFirst) {
  CListCtrl list;
  SelectionOwner owner;
  list.Attach(1000, &owner);
  list.InsertColumn(0, "MAC Address", kFormatCenter, 115);
  for (int i = 0; i < 3; ++i) list.InsertItem(i, std::to_string(i));
  list.UserSelect({0, 2});
  EXPECT_EQ(list.SelectedRows(), (std::vector<int>{0, 2}));
  list.UserSelect({1});
  EXPECT_EQ(list.SelectedRows(), (std::vector<int>{1}));
  // Rows that lose the selection are announced as well: the first call changes rows 0 and 2, the
  // second changes 0, 2 and 1, making 2 + 3 = 5.
  EXPECT_EQ(owner.events.size(), 5u);
  EXPECT_EQ(owner.events.front().first, 1000);
}

TEST(MessageBoxSeam, RecordsBoxesInOrderAndAnswersFromTheQueue) {
  RecordingMessageBoxHost boxes;
  boxes.answers = {kIdCancel};
  EXPECT_EQ(MessageBox(nullptr, "Are you sure?", "Warning", BoxIcon::Warning, BoxButtons::OkCancel),
            kIdCancel);
  // The single queued answer was used up by the first box, so this one gets the host's default,
  // OK.
  EXPECT_EQ(AppMessageBox(nullptr, "x"), kIdOk);
  ASSERT_EQ(boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.shown[1].caption, "Quorix Management Utility");
  EXPECT_EQ(boxes.shown[1].icon, BoxIcon::Warning);
}

}  // namespace
}  // namespace quorix

namespace quorix {
namespace {

// The filter a user types above a list hides rows in the view only.
TEST(ListFilter, MatchesAnyCellIgnoringAsciiCaseAndNeverTouchesRows) {
  CListCtrl list;
  list.InsertColumn(0, "IP Address", kFormatLeft, 100);
  list.InsertColumn(1, "System Name", kFormatLeft, 100);
  const char* rows[][2] = {
      {"10.0.0.1", "Edge-A"}, {"10.0.0.2", "Core"}, {"10.0.1.3", "EDGE-\xC3\x89"}};
  for (int r = 0; r < 3; ++r) {
    list.InsertItem(r, rows[r][0]);
    list.SetItemText(r, 1, rows[r][1]);
  }
  // Row 1 is selected before filtering and is hidden by several of the cases, yet it must still be
  // selected at the end.
  list.UserSelect({1});
  struct Case {
    const char* text;
    std::vector<bool> match;
  };
  const Case cases[] = {
      {"", {true, true, true}},
      {"edge", {true, false, true}},
      {".0.1", {true, false, true}},
      {"0.0.2", {false, true, false}},
      {"\xC3\xA9", {false, false, false}},  // only ASCII folds
      {"\xC3\x89", {false, false, true}},
      {"nothing", {false, false, false}},
  };
  for (const Case& c : cases) {
    list.SetFilterText(c.text);
    for (int r = 0; r < 3; ++r) EXPECT_EQ(list.RowMatchesFilter(r), c.match[r]) << c.text << r;
  }
  // A row number past the last row matches nothing and is not an error.
  EXPECT_FALSE(list.RowMatchesFilter(7));
  list.ShowFilter(true);
  // Hiding the filter also clears its text, so no rows stay hidden by a filter the user can no
  // longer see.
  list.ShowFilter(false);
  EXPECT_EQ(list.FilterText(), "");
  EXPECT_EQ(list.GetItemCount(), 3);
  EXPECT_EQ(list.GetItemText(2, 1), "EDGE-\xC3\x89");
  EXPECT_EQ(list.SelectedRows(), std::vector<int>{1});
}

}  // namespace
}  // namespace quorix
