// The main window's desktop habits beyond its template: resizing with the size
// kept, the keys, the sort arrow, the filter line and the context menus. The
// window at its default size is checked by dialog_window_test.
#include <stdlib.h>

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "app/main_window_dlg.h"
#include "devices/list_text.h"
#include "devices/monitor_file.h"
#include "devices/reply_handler.h"
#include "devices/row_display.h"
#include "gui_fixture.h"
#include "platform/exe_path.h"
#include "platform/message_box.h"
#include "qt/dialog_window.h"
#include "qt/qt_desktop_host.h"
#include "qt/report_model.h"
#include "qt/report_view.h"
#include "res/main_window.h"
#include "settings/settings.h"
#include "support/process_state_reset.h"
#include "support/recording_message_box_host.h"
#include "unit/devices/devices_fixture.h"

namespace quorix {
namespace {

// Drives the real main window dialog through its Qt window with simulated keys, clicks and
// resizes, and checks both sides: what the widgets show and what the dialog and its lists hold.
// The fixture gives each test a fresh temporary folder as the program's own, so settings and
// monitor files written by one run can be read by the next run in the same test. Open builds the
// dialog, wraps it in a window, initialises it and feeds switch replies straight to HandleReply,
// without a network. Message boxes go to a recording host that returns scripted answers. Before a
// second Open the old window must be reset, since it was built on the dialog that Open replaces.
class MainWindowHabitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::App();
    std::string pattern = (std::filesystem::temp_directory_path() / "quorix-gui-XXXXXX").string();
    // mkdtemp replaces the X's in the buffer itself, so pattern holds the real folder name from
    // here on.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    std::filesystem::create_directories(root_ / "cfg");
    SetExecutablePathOverride((root_ / "quorix").string());
    test::ResetProcessState();
  }
  void TearDown() override {
    // The window goes first because it was built on *dialog_; the folder goes last, when neither
    // is left to use it.
    window_.reset();
    dialog_.reset();
    SetExecutablePathOverride("");
    std::error_code ec;
    // The error_code overload reports a failed removal through ec instead of throwing out of
    // TearDown.
    std::filesystem::remove_all(root_, ec);
  }

  // The main window shown and active, with switches 1..n discovered.
  DialogWindow& Open(int switches = 0) {
    // Assigning here destroys the previous dialog, so a test that opens twice calls
    // window_.reset() beforehand.
    dialog_ = std::make_unique<CTarnwellDlg>(nullptr);
    window_ = std::make_unique<DialogWindow>(*dialog_);
    dialog_->InitDialog();
    // Set before the replies are handled, since they are built with the test's protocol id.
    CurrentSettings().protocolId = test::kProtocolId;
    for (int n = 1; n <= switches; ++n) HandleReply(test::Switch(n).Bytes(), test::Ip(n));
    window_->show();
    window_->activateWindow();
    // Shortcuts and focus need an active window. This is EXPECT and not ASSERT because ASSERT
    // returns without a value, which a function returning a reference cannot do.
    EXPECT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    QCoreApplication::processEvents();
    // Forces the pending layout to run now, so the geometries a test reads first are the final
    // ones.
    window_->layout()->activate();
    boxes_.shown.clear();  // no settings file here
    return *window_;
  }
  ReportView* View(int id) { return qobject_cast<ReportView*>(window_->ControlWidget(id)); }
  QRect Geometry(int id) { return window_->ControlWidget(id)->geometry(); }
  int VisibleRows(ReportView* v) {
    int n = 0;
    // The model still counts rows the view hides, so visibility has to be asked row by row; each
    // visible row adds 1.
    for (int r = 0; r < v->Model()->rowCount(); ++r) n += !v->isRowHidden(r);
    return n;
  }

  // Members are destroyed in reverse order: the window before its dialog, and both before the
  // message box and desktop hosts.
  std::filesystem::path root_;
  RecordingMessageBoxHost boxes_;
  QtDesktopHost desktop_;
  std::unique_ptr<CTarnwellDlg> dialog_;
  std::unique_ptr<DialogWindow> window_;
};

// Resizes the window by 300 by 200 and compares every place with the one noted before. The two
// lists split the extra height, 100 each, and both take the full extra width. The buttons only
// move, never stretch.
TEST_F(MainWindowHabitsTest, ListsShareTheExtraSizeAndButtonsKeepTheirPlaces) {
  DialogWindow& w = Open();
  const QSize client = w.Client()->size();
  const QRect discovery = Geometry(kIdDiscoveryList), monitor = Geometry(kIdMonitorList);
  const QRect discover = Geometry(kIdDiscoverButton), add = Geometry(kIdAddToMonitorButton);
  const QRect del = Geometry(kIdDeleteItemButton), exit = Geometry(kIdExitButton);
  const QRect configure = Geometry(kIdConfigureButton);

  // It opens at its template's size.
  EXPECT_EQ(client, QSize(w.Units().X(468), w.Units().Y(351)));
  w.resize(w.width() + 300, w.height() + 200);
  QCoreApplication::processEvents();
  // Checked first because all the offsets below assume that the client area gained exactly what
  // the window gained.
  ASSERT_EQ(w.Client()->size(), client + QSize(300, 200));
  EXPECT_EQ(Geometry(kIdDiscoveryList), discovery.adjusted(0, 0, 300, 100));
  // adjusted() moves the edges separately: the top goes down by 100 and the bottom by 200, so this
  // list is 100 taller and starts where the grown upper list leaves room.
  EXPECT_EQ(Geometry(kIdMonitorList), monitor.adjusted(0, 100, 300, 200));
  EXPECT_EQ(Geometry(kIdDiscoverButton), discover.translated(300, 100));
  // This button moves by 150, half of the extra width, while the ones at the right move by the
  // full 300.
  EXPECT_EQ(Geometry(kIdAddToMonitorButton), add.translated(150, 100));
  EXPECT_EQ(Geometry(kIdDeleteItemButton), del.translated(300, 200));
  EXPECT_EQ(Geometry(kIdExitButton), exit.translated(300, 200));
  EXPECT_EQ(Geometry(kIdConfigureButton), configure.translated(0, 200));
  // The dialog must learn the new size too, because the size is kept from there for the next run.
  EXPECT_EQ(dialog_->ClientWidth(), client.width() + 300);
  EXPECT_EQ(dialog_->ClientHeight(), client.height() + 200);

  // It shrinks below its default height as far as three rows in each list.
  w.resize(w.minimumSize());
  QCoreApplication::processEvents();
  EXPECT_LT(w.Client()->height(), client.height());
  // The minimum width is the default width, so only the height can shrink.
  EXPECT_EQ(w.Client()->width(), client.width());
  for (int id : {kIdDiscoveryList, kIdMonitorList}) {
    EXPECT_GE(Geometry(id).height(), View(id)->HeightForRows(3)) << id;
    EXPECT_LT(Geometry(id).height(), View(id)->HeightForRows(5)) << id;
  }
  EXPECT_LE(Geometry(kIdExitButton).bottom(), w.Client()->height());
}

// Two runs in one test: the first is resized and closed, which writes window.ini, and the second
// must open with the same client size. Both use the same folder, since the path override stays
// until TearDown.
TEST_F(MainWindowHabitsTest, TheSizeOfTheLastRunIsTheSizeOfTheNext) {
  {
    DialogWindow& w = Open();
    w.resize(w.width() + 50, w.height() + 30);
    QCoreApplication::processEvents();
    dialog_->Close();
  }
  std::ifstream in(root_ / "cfg" / "window.ini");
  const std::string kept(std::istreambuf_iterator<char>(in), {});
  // Close does not destroy the dialog object, so its size can still be read and compared with the
  // file.
  const QSize client(dialog_->ClientWidth(), dialog_->ClientHeight());
  // The whole file is compared, so any further line written for a window that was merely resized
  // would fail here.
  EXPECT_EQ(kept, "width=" + std::to_string(client.width()) +
                      "\nheight=" + std::to_string(client.height()) + "\n");
  window_.reset();
  DialogWindow& again = Open();
  EXPECT_EQ(again.Client()->size(), client);
}

// Column widths, the column last sorted and the maximized state come back in
// the next run; a kept size is cut to the screen's available area.
TEST_F(MainWindowHabitsTest, TheNextRunHasTheColumnsSortingAndMaximizedStateOfTheLast) {
  // Written before Open, so a monitor file one record long is in place when the dialog
  // initialises.
  std::ofstream(root_ / "cfg" / "monitor.cfg", std::ios::binary) << std::string(kRecordBytes, '\0');
  // Declared outside the block because the direction found in the first run is compared with the
  // second run's.
  Qt::SortOrder order = Qt::AscendingOrder;
  {
    DialogWindow& w = Open(3);
    View(kIdDiscoveryList)->horizontalHeader()->resizeSection(4, 230);
    QHeaderView* header = View(kIdMonitorList)->horizontalHeader();
    // The click lands a few pixels inside the section, clear of the divider, where a press would
    // start a resize instead of a sort.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(1) + 5, header->height() / 2));
    // Read back rather than assumed, so the test does not depend on which direction a first click
    // gives.
    order = header->sortIndicatorOrder();
    w.showMaximized();
    QCoreApplication::processEvents();
    // The dialog must know it is maximized before Close, or the next run would have nothing to
    // restore.
    ASSERT_TRUE(dialog_->IsMaximized());
    // The scripted answer to a box shown during Close is No; the check after it proves that the
    // dialog ended all the same.
    boxes_.answers = {kIdNo};
    dialog_->Close();
    ASSERT_TRUE(dialog_->IsEnded());
  }
  window_.reset();
  DialogWindow& again = Open();
  EXPECT_TRUE(again.isMaximized());
  EXPECT_EQ(View(kIdDiscoveryList)->horizontalHeader()->sectionSize(4), 230);
  // Section 3 was not touched, so it shows that a width comes back to its own column and does not
  // spread to others.
  EXPECT_EQ(View(kIdDiscoveryList)->horizontalHeader()->sectionSize(3), 100);
  QHeaderView* header = View(kIdMonitorList)->horizontalHeader();
  EXPECT_TRUE(header->isSortIndicatorShown());
  EXPECT_EQ(header->sortIndicatorSection(), 1);
  EXPECT_EQ(header->sortIndicatorOrder(), order);

  // A size no screen here has.
  window_.reset();
  // The file is replaced by a width and a height alone, with nothing about being maximized, so the
  // third window has to open as a normal one and be cut to fit.
  std::ofstream(root_ / "cfg" / "window.ini", std::ios::trunc) << "width=16384\nheight=16384\n";
  DialogWindow& huge = Open();
  const QRect area = huge.screen()->availableGeometry();
  EXPECT_FALSE(huge.isMaximized());
  // The frame counts as well: borders and title bar must fit in the available area, not just the
  // client.
  EXPECT_LE(huge.frameGeometry().width(), area.width());
  EXPECT_LE(huge.frameGeometry().height(), area.height());
  EXPECT_LE(dialog_->ClientWidth(), area.width());
}

// The steps build on each other: the rows selected for the copy are those added to the Monitor
// List, one of them is then deleted, and the save comes after that.
TEST_F(MainWindowHabitsTest, KeysRunTheirCommandsAndShowInTheMenus) {
  DialogWindow& w = Open(3);
  ReportView* discovery = View(kIdDiscoveryList);
  discovery->setFocus();

  // Ctrl+C: the selected rows, every column, with the header line.
  dialog_->DiscoveryList().UserSelect({0, 2});
  QTest::keyClick(discovery, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(),
            SelectedRowsText(dialog_->DiscoveryList()));
  // One header line and two selected rows, each ended by a newline, make 3.
  EXPECT_EQ(QApplication::clipboard()->text().count(QLatin1Char('\n')), 3);

  // Delete asks first, then removes the selected Monitor List row.
  dialog_->Click(kIdAddToMonitorButton);
  ASSERT_EQ(dialog_->MonitorList().GetItemCount(), 2);
  dialog_->MonitorList().UserSelect({1});
  View(kIdMonitorList)->setFocus();
  // The answers are used in order: the first Delete is cancelled and leaves 2 rows, the second is
  // confirmed and leaves 1.
  boxes_.answers = {kIdCancel, kIdOk};
  QTest::keyClick(View(kIdMonitorList), Qt::Key_Delete);
  EXPECT_EQ(dialog_->MonitorList().GetItemCount(), 2);
  QTest::keyClick(View(kIdMonitorList), Qt::Key_Delete);
  EXPECT_EQ(dialog_->MonitorList().GetItemCount(), 1);
  // Open cleared the record, so exactly two boxes also means that copying and adding showed none.
  ASSERT_EQ(boxes_.shown.size(), 2u);
  EXPECT_EQ(boxes_.shown[1].text, "Are you sure to delete this item ?");

  // Ctrl+S is "Monitor save".
  QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier);
  // One monitored row is left by now, so the expected size is that of a one-row list.
  EXPECT_EQ(std::filesystem::file_size(root_ / "cfg" / "monitor.cfg"), 292u);

  // The menus show the keys; Alt+F opens File.
  QMenu* file = w.MenuBar()->actions()[0]->menu();
  QStringList items, keys;
  for (QAction* a : file->actions()) {
    items << a->text();
    keys << a->shortcut().toString();
  }
  // The ampersands mark the Alt letters and are part of the action's text. The empty entry in the
  // list of keys below belongs to the export command, which has no shortcut.
  EXPECT_EQ(items, (QStringList{"Monitor &save", "Monitor s&ave as", "Monitor &load",
                                "&Export list as CSV...", "E&xit"}));
  EXPECT_EQ(keys, (QStringList{"Ctrl+S", "Ctrl+Shift+S", "Ctrl+O", "", "Ctrl+Q"}));
  EXPECT_EQ(w.MenuBar()->actions()[1]->menu()->actions()[0]->shortcut().toString(), "Ctrl+L");
  QTest::keyClick(&w, Qt::Key_F, Qt::AltModifier);
  EXPECT_EQ(QApplication::activePopupWidget(), file);
  // Closes the popup, which would otherwise take the keys sent next.
  QTest::keyClick(file, Qt::Key_Escape);

  // Enter and Escape still do nothing in the window.
  QTest::keyClick(discovery, Qt::Key_Escape);
  QTest::keyClick(discovery, Qt::Key_Return);
  EXPECT_FALSE(dialog_->IsEnded());
}

// "DHCP Refresh" follows a selection made by key as it follows a click: on for
// one DHCP switch of revision 3 or more, off for one static switch, left as it
// is for several.
TEST_F(MainWindowHabitsTest, DhcpRefreshFollowsTheSelectionMadeByKeys) {
  DialogWindow& w = Open();
  for (int n : {1, 2, 3}) {
    test::Reply r = test::Switch(n);
    r.revision = 3;
    if (n == 2) r.IpMode(kIpDhcp);
    HandleReply(r.Bytes(), test::Ip(n));
  }
  QWidget* button = w.ControlWidget(kIdDhcpRefreshButton);
  ReportView* discovery = View(kIdDiscoveryList);
  discovery->setFocus();
  // The steps form a chain and their order matters. Ctrl+A appears twice on purpose: after row 1
  // the button was on and stays on, after row 2 it was off and stays off.
  struct Step {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    std::vector<int> selected;
    bool enabled;
  } steps[] = {
      {Qt::Key_Home, {}, {0}, false},
      {Qt::Key_Down, {}, {1}, true},
      {Qt::Key_Down, {}, {2}, false},
      {Qt::Key_Up, {}, {1}, true},
      {Qt::Key_A, Qt::ControlModifier, {0, 1, 2}, true},
      {Qt::Key_End, {}, {2}, false},
      {Qt::Key_A, Qt::ControlModifier, {0, 1, 2}, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(QKeySequence(s.key | s.modifiers).toString().toStdString());
    QTest::keyClick(discovery, s.key, s.modifiers);
    EXPECT_EQ(dialog_->DiscoveryList().SelectedRows(), s.selected);
    EXPECT_EQ(button->isEnabled(), s.enabled);
  }
}

TEST_F(MainWindowHabitsTest, HeaderShowsTheArrowOfTheColumnLastSorted) {
  Open(3);
  QHeaderView* header = View(kIdDiscoveryList)->horizontalHeader();
  EXPECT_FALSE(header->isSortIndicatorShown());
  auto click = [](QHeaderView* h, int section) {
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                      QPoint(h->sectionViewportPosition(section) + 10, h->height() / 2));
  };
  click(header, kDisIp);
  EXPECT_TRUE(header->isSortIndicatorShown());
  EXPECT_EQ(header->sortIndicatorSection(), kDisIp);
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
  EXPECT_EQ(dialog_->DiscoveryList().GetItemText(0, kDisIp), "10.0.0.3");
  click(header, kDisSystemName);
  EXPECT_EQ(header->sortIndicatorSection(), kDisSystemName);
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
}

TEST_F(MainWindowHabitsTest, FilterLineHidesRowsInTheViewOnlyAndEscapeClearsIt) {
  Open(3);
  ReportView* view = View(kIdDiscoveryList);
  // Noted before the filter line opens. The line takes its height from the top of the list, the
  // bottom edge stays, and closing it must give back exactly this rectangle.
  const QRect place = view->geometry();
  view->setFocus();
  QTest::keyClick(view, Qt::Key_F, Qt::ControlModifier);
  QLineEdit* bar = view->FilterBar();
  ASSERT_TRUE(bar->isVisible());
  EXPECT_TRUE(bar->hasFocus());
  EXPECT_EQ(bar->geometry().top(), place.top());
  // QRect::bottom() is the last pixel row inside the rectangle, so the view starts one below it
  // with no gap or overlap.
  EXPECT_EQ(view->geometry().top(), bar->geometry().bottom() + 1);
  EXPECT_EQ(view->geometry().bottom(), place.bottom());

  // Rows 0 and 1 are chosen so that the filter hides one selected row and keeps the other.
  dialog_->DiscoveryList().UserSelect({0, 1});
  QTest::keyClicks(bar, "SW2");
  EXPECT_EQ(VisibleRows(view), 1);
  EXPECT_FALSE(view->isRowHidden(1));
  // The hidden row is no longer chosen; the list and the table keep every row.
  EXPECT_EQ(dialog_->DiscoveryList().SelectedRows(), std::vector<int>{1});
  EXPECT_EQ(dialog_->DiscoveryList().GetItemCount(), 3);
  // A switch that arrives while the filter is on is matched too.
  HandleReply(test::Switch(4).Bytes(), test::Ip(4));
  EXPECT_EQ(VisibleRows(view), 1);

  // Escape is used up by the filter line: it clears and closes it, and must not reach the dialog,
  // as the last check confirms.
  QTest::keyClick(bar, Qt::Key_Escape);
  EXPECT_FALSE(bar->isVisible());
  EXPECT_EQ(VisibleRows(view), 4);
  EXPECT_EQ(view->geometry(), place);
  EXPECT_FALSE(dialog_->IsEnded());
}

TEST_F(MainWindowHabitsTest, ContextMenuOffersTheSelectionsCommands) {
  Open(2);
  dialog_->DiscoveryList().UserSelect({0});
  dialog_->Click(kIdAddToMonitorButton);
  ReportView* view = View(kIdMonitorList);
  const QPoint at = view->visualRect(view->Model()->index(0, 1)).center();
  QStringList offered;
  // Set before the menu opens, because the menu runs its own event loop and the event sent below
  // returns after it closes; the timer fires inside that loop. If no menu came up, offered stays
  // empty and the comparison fails.
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    for (QAction* a : menu->actions()) offered << a->text();
    for (QAction* a : menu->actions())
      if (a->text() == "Delete item") menu->setActiveAction(a);
    // Return runs the active action and closes the menu, which lets the test go on.
    QTest::keyClick(menu, Qt::Key_Return);
  });
  // A right click selects the row under the pointer, then the menu opens.
  QTest::mousePress(view->viewport(), Qt::RightButton, {}, at);
  QTest::mouseRelease(view->viewport(), Qt::RightButton, {}, at);
  // Mouse events made by QTest bring no context menu event with them, so it is sent by hand at the
  // same point.
  QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
  QApplication::sendEvent(view->viewport(), &event);
  EXPECT_EQ(offered, (QStringList{"Configure settings", "Change password", "Upgrade firmware",
                                  "Access web", "Copy", "Delete item"}));
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text, "Are you sure to delete this item ?");
  // No answer was queued, so the row goes because the recording host's reply without one lets the
  // deletion through.
  EXPECT_EQ(dialog_->MonitorList().GetItemCount(), 0);
}

}  // namespace
}  // namespace quorix
