// Dialog windows built from templates: key rules, state both ways, timers, the
// menu bar, the close box, accessible names; the message box host.
#include <stdlib.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "app/main_window_dlg.h"
#include "devices/device_tables.h"
#include "firmware/firmware_upgrade_dialog.h"
#include "gui_fixture.h"
#include "ops/dhcp_refresh.h"
#include "platform/exe_path.h"
#include "platform/message_box.h"
#include "qt/dialog_window.h"
#include "qt/ip_address_edit.h"
#include "qt/my_edit.h"
#include "qt/qt_dialog_host.h"
#include "qt/qt_message_box_host.h"
#include "res/change_password.h"
#include "res/configuration_set.h"
#include "res/control_builders.h"
#include "res/dhcp_refresh.h"
#include "res/main_window.h"
#include "support/recording_message_box_host.h"

namespace quorix {
namespace {

// A dialog that counts its commands and its close box.
class CountingDialog : public CDialog {
 public:
  explicit CountingDialog(const DialogTemplate& t) : CDialog(t) {}
  std::vector<int> commands;
  std::vector<int> ticks;
  int closes = 0;

 protected:
  void OnCommand(int id) override {
    commands.push_back(id);
    CDialog::OnCommand(id);
  }
  void OnClose() override { ++closes; }
  void OnTimer(int id) override { ticks.push_back(id); }
};

DialogTemplate SmallTemplate(KeyRule keys) {
  DialogTemplate t;
  t.title = "Small";
  t.cx = 200;
  t.cy = 100;
  t.keys = keys;
  t.controls = {
      {kNoId, ControlKind::Label, "Name", {5, 5, 30, 8}},
      {10, ControlKind::Edit, "", {40, 4, 60, 12}, 0, 5},
      {kNoId, ControlKind::Label, "Address", {5, 20, 30, 8}},
      {11, ControlKind::IpAddress, "", {40, 19, 80, 12}},
      {12, ControlKind::AutoRadio, "Static", {5, 35, 40, 10}},
      {13, ControlKind::AutoRadio, "DHCP", {50, 35, 40, 10}},
      {kIdOkButton, ControlKind::DefPushButton, "OK", {5, 80, 40, 14}},
      {kIdCancelButton, ControlKind::PushButton, "Cancel", {50, 80, 40, 14}},
  };
  return t;
}

class DialogWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { test::App(); }

  void Show(DialogWindow& w, CDialog& d) {
    d.InitDialog();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  }
};

TEST_F(DialogWindowTest, StandardKeysPressTheDefaultButtonAndCancel) {
  CountingDialog d(SmallTemplate(KeyRule::Standard));
  DialogWindow w(d);
  Show(w, d);
  QTest::keyClick(w.ControlWidget(10), Qt::Key_Return);
  EXPECT_EQ(d.commands, std::vector<int>{kIdOkButton});
  EXPECT_TRUE(d.IsEnded());
  EXPECT_EQ(d.Result(), kIdOkButton);

  CountingDialog d2(SmallTemplate(KeyRule::Standard));
  DialogWindow w2(d2);
  Show(w2, d2);
  QTest::keyClick(w2.ControlWidget(10), Qt::Key_Escape);
  EXPECT_TRUE(d2.IsEnded());
  EXPECT_EQ(d2.Result(), kIdCancelButton);
}

TEST_F(DialogWindowTest, ToFocusedControlKeysDoNothing) {
  CountingDialog d(SmallTemplate(KeyRule::ToFocusedControl));
  DialogWindow w(d);
  Show(w, d);
  for (int id : {10, kIdOkButton, kIdCancelButton}) {
    w.ControlWidget(id)->setFocus();
    QTest::keyClick(w.ControlWidget(id), Qt::Key_Return);
    QTest::keyClick(w.ControlWidget(id), Qt::Key_Enter);
    QTest::keyClick(w.ControlWidget(id), Qt::Key_Escape);
  }
  EXPECT_TRUE(d.commands.empty());
  EXPECT_FALSE(d.IsEnded());
  EXPECT_TRUE(w.isVisible());
}

TEST_F(DialogWindowTest, StatesFlowBothWays) {
  CountingDialog d(SmallTemplate(KeyRule::Standard));
  DialogWindow w(d);
  Show(w, d);
  auto* edit = qobject_cast<QLineEdit*>(w.ControlWidget(10));
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->maxLength(), 5);
  QTest::keyClicks(edit, "abcdefg");
  EXPECT_EQ(d.GetDlgItemText(10), "abcde");

  d.SetDlgItemText(10, "xy");
  EXPECT_EQ(edit->text(), "xy");
  d.EnableWindow(kIdOkButton, false);
  EXPECT_FALSE(w.ControlWidget(kIdOkButton)->isEnabled());
  d.ShowWindow(13, false);
  EXPECT_FALSE(w.ControlWidget(13)->isVisible());
  d.ShowWindow(13, true);
  d.SetWindowText("Renamed");
  EXPECT_EQ(w.windowTitle(), "Renamed");

  // Radio buttons: the model keeps one checked.
  QTest::mouseClick(w.ControlWidget(12), Qt::LeftButton);
  QTest::mouseClick(w.ControlWidget(13), Qt::LeftButton);
  EXPECT_FALSE(d.IsDlgButtonChecked(12));
  EXPECT_TRUE(d.IsDlgButtonChecked(13));
  EXPECT_FALSE(qobject_cast<QRadioButton*>(w.ControlWidget(12))->isChecked());
  QTest::mouseClick(w.ControlWidget(13), Qt::LeftButton);
  EXPECT_TRUE(qobject_cast<QRadioButton*>(w.ControlWidget(13))->isChecked());
}

TEST_F(DialogWindowTest, TextSetByTheProgramShowsFromItsStart) {
  CountingDialog d(SmallTemplate(KeyRule::Standard));
  DialogWindow w(d);
  Show(w, d);
  auto* edit = qobject_cast<QLineEdit*>(w.ControlWidget(10));
  ASSERT_NE(edit, nullptr);
  d.LimitText(10, 100);
  w.ControlWidget(kIdOkButton)->setFocus();
  d.SetDlgItemText(10, "QS-2400 Managed Switch with a long name");
  EXPECT_EQ(edit->text(), "QS-2400 Managed Switch with a long name");
  EXPECT_EQ(edit->cursorPosition(), 0);
  // Typing keeps the caret where the user puts it.
  edit->setFocus();
  edit->end(false);
  QTest::keyClicks(edit, "!");
  EXPECT_EQ(edit->cursorPosition(), edit->text().size());
}

TEST_F(DialogWindowTest, IpAddressFieldsAreOctetsAndBlankReadsZero) {
  CountingDialog d(SmallTemplate(KeyRule::Standard));
  DialogWindow w(d);
  Show(w, d);
  auto* ip = qobject_cast<IpAddressEdit*>(w.ControlWidget(11));
  ASSERT_NE(ip, nullptr);
  EXPECT_TRUE(d.IsIpAddressBlank(11));
  // A full octet moves on; "." moves on; 300 is refused after "30".
  ip->Field(0)->setFocus();
  QTest::keyClicks(ip->Field(0), "192");
  QTest::keyClicks(QApplication::focusWidget(), "16.");
  QTest::keyClicks(QApplication::focusWidget(), "300");
  EXPECT_EQ(d.GetIpField(11, 0), "192");
  EXPECT_EQ(d.GetIpField(11, 1), "16");
  EXPECT_EQ(d.GetIpField(11, 2), "30");
  EXPECT_EQ(d.GetIpField(11, 3), "");
  EXPECT_EQ(d.GetIpAddress(11), 0xC0101E00u);

  d.SetIpAddress(11, 0x0A000001);
  EXPECT_EQ(ip->Field(0)->text(), "10");
  EXPECT_EQ(ip->Field(3)->text(), "1");
  EXPECT_EQ(ip->accessibleName(), "Address");
  EXPECT_EQ(ip->Field(2)->accessibleName(), "Address, field 3");
}

TEST_F(DialogWindowTest, ModelTimersRunAsQtTimers) {
  CountingDialog d(SmallTemplate(KeyRule::Standard));
  DialogWindow w(d);
  Show(w, d);
  d.SetTimer(1, 15000);
  d.SetTimer(3, 125000);
  auto intervals = [&] {
    std::vector<int> out;
    for (QTimer* t : w.findChildren<QTimer*>())
      if (t->isActive()) out.push_back(t->interval());
    std::sort(out.begin(), out.end());
    return out;
  };
  EXPECT_EQ(intervals(), (std::vector<int>{15000, 125000}));
  d.SetTimer(1, 300000);
  EXPECT_EQ(intervals(), (std::vector<int>{125000, 300000}));
  d.KillTimer(3);
  EXPECT_EQ(intervals(), std::vector<int>{300000});
  // A tick of the Qt timer reaches the model's handler.
  for (QTimer* t : w.findChildren<QTimer*>())
    if (t->isActive()) {
      QTimerEvent tick(t->timerId());
      QCoreApplication::sendEvent(t, &tick);
    }
  EXPECT_EQ(d.ticks, std::vector<int>{1});
}

TEST_F(DialogWindowTest, CloseBoxAsksTheModel) {
  CountingDialog d(SmallTemplate(KeyRule::Standard));
  DialogWindow w(d);
  Show(w, d);
  w.close();
  EXPECT_EQ(d.closes, 1);
  EXPECT_TRUE(w.isVisible());  // this dialog's close does not end it
}

TEST_F(DialogWindowTest, DhcpRefreshEscapeCancels) {
  DHCP_Refresh d;
  DialogWindow w(d);
  Show(w, d);
  QWidget* password = w.ControlWidget(kIdDhcpPassword);
  // A plain masked edit: this dialog's box is no CMyEdit.
  ASSERT_NE(qobject_cast<QLineEdit*>(password), nullptr);
  EXPECT_EQ(qobject_cast<CMyEdit*>(password), nullptr);
  EXPECT_EQ(qobject_cast<QLineEdit*>(password)->echoMode(), QLineEdit::Password);
  EXPECT_EQ(qobject_cast<QLineEdit*>(password)->maxLength(), kPasswordLimit);
  EXPECT_EQ(w.windowTitle(), "DHCP Refresh");
  password->setFocus();
  QTest::keyClick(password, Qt::Key_Escape);
  EXPECT_TRUE(d.IsEnded());
  EXPECT_EQ(d.Result(), kIdCancelButton);
  EXPECT_FALSE(w.isVisible());
}

TEST_F(DialogWindowTest, PasswordBoxesAreMyEditsAndControlsHaveNames) {
  CDialog d(ConfigurationSetTemplate());
  DialogWindow w(d);
  EXPECT_NE(qobject_cast<CMyEdit*>(w.ControlWidget(kIdCfgPassword)), nullptr);
  EXPECT_EQ(qobject_cast<CMyEdit*>(w.ControlWidget(kIdCfgSystemName)), nullptr);
  EXPECT_EQ(w.ControlWidget(kIdCfgIpAddress)->accessibleName(), "IP Address");
  EXPECT_EQ(w.ControlWidget(kIdCfgSystemName)->accessibleName(), "System name");
}

TEST_F(DialogWindowTest, PasswordAndFirmwarePasswordBoxesAreMyEdits) {
  CDialog password(ChangePasswordTemplate());
  DialogWindow pw(password);
  for (int id : {kIdPwdOriginal, kIdPwdNew, kIdPwdConfirm})
    EXPECT_NE(qobject_cast<CMyEdit*>(pw.ControlWidget(id)), nullptr) << id;
  CDialog firmware(FirmwareUpgradeTemplate());
  DialogWindow fw(firmware);
  EXPECT_NE(qobject_cast<CMyEdit*>(fw.ControlWidget(kIdFwPassword)), nullptr);
  EXPECT_EQ(qobject_cast<CMyEdit*>(fw.ControlWidget(kIdFwPath)), nullptr);
}

// The main window, with no network layer and no settings file.
class MainWindowGuiTest : public DialogWindowTest {
 protected:
  void SetUp() override {
    DialogWindowTest::SetUp();
    std::string pattern = (std::filesystem::temp_directory_path() / "quorix-gui-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    std::filesystem::create_directories(root_ / "cfg");
    SetExecutablePathOverride((root_ / "quorix").string());
  }
  void TearDown() override {
    SetExecutablePathOverride("");
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  std::filesystem::path root_;
  RecordingMessageBoxHost boxes_;
};

TEST_F(MainWindowGuiTest, EnterAndEscapeDoNothing) {
  CTarnwellDlg d(nullptr);
  DialogWindow w(d);
  Show(w, d);
  for (int id : {kIdExitButton, kIdDiscoverButton, kIdDiscoveryList}) {
    QWidget* c = w.ControlWidget(id);
    c->setFocus();
    QTest::keyClick(c, Qt::Key_Return);
    QTest::keyClick(c, Qt::Key_Escape);
  }
  EXPECT_FALSE(d.IsEnded());
  EXPECT_TRUE(w.isVisible());
  // The close box ends it.
  w.close();
  EXPECT_TRUE(d.IsEnded());
  EXPECT_FALSE(w.isVisible());
}

TEST_F(MainWindowGuiTest, LayoutMenuAndTitle) {
  CTarnwellDlg d(nullptr);
  DialogWindow w(d);
  Show(w, d);
  EXPECT_EQ(w.windowTitle(), "Quorix Management Utility");
  EXPECT_TRUE(w.windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_EQ(w.Client()->size(), QSize(w.Units().X(468), w.Units().Y(351)));
  EXPECT_EQ(w.ControlWidget(kIdDiscoverButton)->geometry(), w.Units().Rect({370, 118, 73, 12}));
  EXPECT_FALSE(w.ControlWidget(kIdDhcpRefreshButton)->isEnabled());
  EXPECT_EQ(w.ControlWidget(kIdDiscoveryList)->accessibleName(), "Discovery List");
  EXPECT_EQ(w.ControlWidget(kIdMonitorList)->accessibleName(), "Monitor List");

  ASSERT_NE(w.MenuBar(), nullptr);
  // The titles show as before; the marked letter opens each with Alt.
  QStringList top;
  for (QAction* a : w.MenuBar()->actions()) top << a->text();
  // The titles show as before (the marked letter opens each with Alt); "Help"
  // is in the same bar, after the separator that puts it at the right end.
  EXPECT_EQ(top, (QStringList{"&File", "&View", "&Option", "", "&Help"}));
  auto helpAtTheRightEnd = [&w] {
    QMenuBar* bar = w.MenuBar();
    const QRect help = bar->actionGeometry(bar->actions()[4]);
    EXPECT_GT(help.left(), bar->actionGeometry(bar->actions()[2]).right() + 100);
    EXPECT_GE(help.right(), bar->rect().right() - 12);
  };
  helpAtTheRightEnd();

  // Without a settings file the refresh time is unknown: nothing is checked,
  // and the group interval option is off, so its item is gone.
  QStringList option;
  for (QAction* a : w.MenuBar()->actions()[2]->menu()->actions()) option << a->text();
  EXPECT_EQ(option, QStringList{"&Refresh time"});

  // A check mark set by the model shows after the menu is rebuilt.
  d.GetMenu()->CheckMenuItem(kCmdRefresh30, true);
  QCoreApplication::processEvents();
  QMenu* refresh = w.MenuBar()->actions()[2]->menu()->actions()[0]->menu();
  ASSERT_NE(refresh, nullptr);
  ASSERT_EQ(refresh->actions().size(), 5);
  EXPECT_TRUE(refresh->actions()[1]->isChecked());
  EXPECT_FALSE(refresh->actions()[0]->isChecked());
  // The rebuilt bar still shows "Help" at its right end.
  ASSERT_EQ(w.MenuBar()->actions().size(), 5);
  helpAtTheRightEnd();
  d.Close();
}

TEST_F(DialogWindowTest, ModelessDialogBelongsToTheModalWindowWhenNoneIsActive) {
  // The main window runs modally; with no active window (the pointer or the
  // focus elsewhere) a dialog it opens must still be its own, or it is blocked.
  CountingDialog main(SmallTemplate(KeyRule::Standard));
  DialogWindow mainWindow(main);
  mainWindow.setWindowModality(Qt::ApplicationModal);
  Show(mainWindow, main);
  QApplication::setActiveWindow(nullptr);
  ASSERT_EQ(QApplication::activeWindow(), nullptr);

  QtDialogHost host;
  QWidget* owner = nullptr;
  host.onShown = [&owner](DialogWindow& w) { owner = w.parentWidget(); };
  CountingDialog d(SmallTemplate(KeyRule::Standard));
  host.ShowModeless(d);
  EXPECT_EQ(owner, &mainWindow);
  d.Close();
  main.Close();
}

TEST_F(DialogWindowTest, MessageBoxShowsTextCaptionAndAnswers) {
  QtMessageBoxHost host;
  for (bool cancel : {false, true}) {
    QString text, caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      text = box->text();
      caption = box->windowTitle();
      icon = box->icon();
      for (QAbstractButton* b : box->buttons())
        if (b->text() == (cancel ? "Cancel" : "OK")) b->click();
    });
    int answer = host.Show({nullptr, "Delete?", "Warning", BoxIcon::Warning, BoxButtons::OkCancel});
    EXPECT_EQ(answer, cancel ? kIdCancel : kIdOk);
    EXPECT_EQ(text, "Delete?");
    EXPECT_EQ(caption, "Warning");
    EXPECT_EQ(icon, QMessageBox::Warning);
  }
}

// An upload that ends behind its error box closes its dialog from inside the
// box's loop: the window must not go while the box over it is open (it would
// take the box, which lives on the stack, with it), and goes once it is closed.
TEST_F(DialogWindowTest, AWindowEndedUnderItsOpenBoxStaysUntilTheBoxIsClosed) {
  QtMessageBoxHost boxes;
  MessageBoxHost* previous = SetMessageBoxHost(&boxes);
  QtDialogHost host;
  QPointer<DialogWindow> window;
  host.onShown = [&window](DialogWindow& w) { window = &w; };
  CountingDialog d(SmallTemplate(KeyRule::Standard));
  host.ShowModeless(d);
  ASSERT_FALSE(window.isNull());
  bool stayed = false, boxOpen = false;
  QTimer::singleShot(0, [&] {
    d.DestroyWindow();
    // What the box's loop would get to: the deletions posted so far.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    stayed = !window.isNull() && window->isVisible();
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    boxOpen = box != nullptr;
    if (box) box->accept();
  });
  MessageBox(&d, "Invalid firmware file.", "Error", BoxIcon::Error);
  EXPECT_TRUE(d.IsEnded());
  EXPECT_TRUE(boxOpen);
  EXPECT_TRUE(stayed);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(window.isNull());
  SetMessageBoxHost(previous);
}

}  // namespace
}  // namespace quorix
