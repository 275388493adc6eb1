// The password box: no paste, no context menu, no selection by mouse.
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>

#include "gui_fixture.h"
#include "qt/my_edit.h"

namespace quorix {
namespace {

// Sends real key, mouse and context menu events to a shown and focused password box and checks its
// text and selection. Ordinary typing and editing must work as in any line edit, while pasting by
// key, the context menu and selecting with the mouse must have no effect.
class MyEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::App();
    edit_.resize(200, 24);
    edit_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit_));
    edit_.setFocus();
  }
  // Declared before the edit because a widget needs a QApplication when it is constructed, and
  // members are built before SetUp runs.
  test::AppFirst app_;
  CMyEdit edit_;
};

// Traced: "secrex" loses its x and gains t, Home and Delete leave "ecret", Right and Left bring
// the caret back to the start, and S completes "Secret".
TEST_F(MyEditTest, TypingAndEditingKeysWork) {
  EXPECT_EQ(edit_.echoMode(), QLineEdit::Password);
  QTest::keyClicks(&edit_, "secrex");
  QTest::keyClick(&edit_, Qt::Key_Backspace);
  QTest::keyClick(&edit_, Qt::Key_T);
  QTest::keyClick(&edit_, Qt::Key_Home);
  QTest::keyClick(&edit_, Qt::Key_Delete);
  QTest::keyClick(&edit_, Qt::Key_Right);
  QTest::keyClick(&edit_, Qt::Key_Left);
  QTest::keyClicks(&edit_, "S");
  EXPECT_EQ(edit_.text(), "Secret");
}

// The clipboard is filled first, so a paste that got through would show.
TEST_F(MyEditTest, PasteKeysPasteNothing) {
  QGuiApplication::clipboard()->setText("pasted");
  QTest::keyClicks(&edit_, "ab");
  QTest::keyClick(&edit_, Qt::Key_V, Qt::ControlModifier);
  QTest::keyClick(&edit_, Qt::Key_Insert, Qt::ShiftModifier);
  EXPECT_EQ(edit_.text(), "ab");
  // A plain v is still typed.
  QTest::keyClick(&edit_, Qt::Key_V);
  EXPECT_EQ(edit_.text(), "abv");
}

TEST_F(MyEditTest, NoContextMenu) {
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), edit_.mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(&edit_, &event);
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  EXPECT_TRUE(edit_.findChildren<QMenu*>().isEmpty());
}

TEST_F(MyEditTest, DoubleClickAndDragSelectNothing) {
  edit_.setText("password");
  edit_.deselect();
  QTest::mouseDClick(&edit_, Qt::LeftButton, {}, QPoint(20, 12));
  EXPECT_FALSE(edit_.hasSelectedText());

  QTest::mousePress(&edit_, Qt::LeftButton, {}, QPoint(3, 12));
  // Built by hand so that the move carries a held left button, which makes it a drag.
  QMouseEvent move(QEvent::MouseMove, QPointF(150, 12), edit_.mapToGlobal(QPointF(150, 12)),
                   Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&edit_, &move);
  QTest::mouseRelease(&edit_, Qt::LeftButton, {}, QPoint(150, 12));
  EXPECT_FALSE(edit_.hasSelectedText());
  // The click placed the caret, and typing goes there.
  QTest::keyClick(&edit_, Qt::Key_End);
  QTest::keyClicks(&edit_, "1");
  EXPECT_EQ(edit_.text(), "password1");
}

}  // namespace
}  // namespace quorix
