// Texts the program shows faster than a person reads (the upload's state line)
// are painted at most every DialogWindow::kDisplayTextMs, and the latest one is
// always shown in the end.
#include <QLineEdit>
#include <QTimer>

#include "firmware/firmware_upgrade_dialog.h"
#include "gui_fixture.h"
#include "platform/clock.h"
#include "qt/dialog_window.h"
#include "support/manual_clock.h"

namespace quorix::test {
namespace {

using namespace std::chrono_literals;

struct DisplayTextTest : AppFirst, ::testing::Test {
  DisplayTextTest() { window.SetClock(clock); }
  QLineEdit* Edit(int id) { return qobject_cast<QLineEdit*>(window.ControlWidget(id)); }

  ManualClock clock;
  CDialog dialog{FirmwareUpgradeTemplate()};
  DialogWindow window{dialog};
};

TEST_F(DisplayTextTest, ABurstShowsItsFirstTextAtOnceAndItsLastAtTheFlush) {
  QLineEdit* state = Edit(kIdFwState);
  ASSERT_NE(state, nullptr);
  dialog.SetDlgItemText(kIdFwState, "Upgrade...512/2000 bytes");
  EXPECT_EQ(state->text(), "Upgrade...512/2000 bytes");
  clock.now += 10ms;
  dialog.SetDlgItemText(kIdFwState, "Upgrade...1024/2000 bytes");
  dialog.SetDlgItemText(kIdFwState, "Upgrade...1536/2000 bytes");
  EXPECT_EQ(state->text(), "Upgrade...512/2000 bytes");
  auto* flush = window.findChild<QTimer*>("displayTextFlush");
  ASSERT_NE(flush, nullptr);
  EXPECT_TRUE(flush->isActive());
  EXPECT_EQ(flush->interval(), DialogWindow::kDisplayTextMs - 10);
  QMetaObject::invokeMethod(flush, "timeout");  // the timer fires
  EXPECT_EQ(state->text(), "Upgrade...1536/2000 bytes");
  EXPECT_FALSE(flush->isActive());
  // Once the interval has passed, a change shows at once.
  clock.now += std::chrono::milliseconds(DialogWindow::kDisplayTextMs);
  dialog.SetDlgItemText(kIdFwState, "Complete...2000/2000 bytes");
  EXPECT_EQ(state->text(), "Complete...2000/2000 bytes");
}

TEST_F(DisplayTextTest, WhatAPersonTypesIntoAndShowingOrHidingAreNeverHeldBack) {
  QLineEdit* path = Edit(kIdFwPath);
  ASSERT_NE(path, nullptr);
  dialog.SetDlgItemText(kIdFwPath, "/fw/a.hex");
  dialog.SetDlgItemText(kIdFwPath, "/fw/b.hex");
  EXPECT_EQ(path->text(), "/fw/b.hex");

  QLineEdit* state = Edit(kIdFwState);
  dialog.SetDlgItemText(kIdFwState, "one");
  dialog.SetDlgItemText(kIdFwState, "two");
  dialog.ShowWindow(kIdFwState, false);
  EXPECT_TRUE(state->isHidden());
  EXPECT_EQ(state->text(), "two");
}

}  // namespace
}  // namespace quorix::test
