// What a screen reader is told, read through Qt's accessibility interfaces as the
// desktop's accessibility bridge reads them: each control's role and name match
// what it shows and does, the menu bar holds every menu, the About box reads
// its texts, and the IP mode buttons are radio buttons.
#include <stdlib.h>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <memory>

#include "app/about_dlg.h"
#include "app/main_window_dlg.h"
#include "devices/add_remote_ip_dialog.h"
#include "firmware/firmware_upgrade_dialog.h"
#include "gui_fixture.h"
#include "platform/exe_path.h"
#include "platform/message_box.h"
#include "platform/wnd.h"
#include "qt/dialog_window.h"
#include "qt/ip_address_edit.h"
#include "res/about_box.h"
#include "res/change_password.h"
#include "res/configuration_set.h"
#include "res/dhcp_refresh.h"
#include "res/group_timer.h"
#include "res/main_window.h"
#include "support/recording_message_box_host.h"

namespace quorix {
namespace {

// Qt owns and caches the interface, so callers must not delete it. The result is null for an
// object that has none.
QAccessibleInterface* Iface(QObject* o) {
  return QAccessible::queryAccessibleInterface(o);
}

QString Name(QObject* o) {
  QAccessibleInterface* i = Iface(o);
  // An object without an interface reads as an empty name, so a comparison with a real caption
  // fails instead of crashing the test.
  return i ? i->text(QAccessible::Name) : QString();
}

QAccessible::Role Role(QObject* o) {
  QAccessibleInterface* i = Iface(o);
  return i ? i->role() : QAccessible::NoRole;
}

// A caption holds its mnemonic mark but a screen reader's name does not: "&File" is expected as
// "File".
QString Shown(const QString& text) {
  return QString(text).remove(QLatin1Char('&'));
}

// Checks every control of a window: one that shows a text is announced by that
// text, one that shows none by a label or group title of its dialog.
void CheckControls(DialogWindow& w) {
  // A label's words, without the padding, colon or mnemonic mark around them.
  auto words = [](const QString& t) {
    // simplified() comes last so that a space left in front of a removed colon goes too: " IP
    // Address : " becomes "IP Address".
    return QString(t).remove(QLatin1Char('&')).remove(QLatin1Char(':')).simplified();
  };
  // The labels are gathered before any control is checked, since a control may come before the
  // label that names it in the child order.
  QSet<QString> labels;
  for (QLabel* l : w.Client()->findChildren<QLabel*>()) labels.insert(words(l->text()));
  for (QGroupBox* g : w.Client()->findChildren<QGroupBox*>()) labels.insert(words(g->title()));
  // Direct children only: inner widgets, such as a filter line's clear button, are checked through
  // the control that holds them and would otherwise end in the failing last branch.
  for (QWidget* c : w.Client()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    const std::string what =
        c->metaObject()->className() + std::string(" ") + c->objectName().toStdString();
    // Puts the control's class and object name on each failure below, which would otherwise not
    // tell which control of the window it was.
    SCOPED_TRACE(what);
    if (auto* b = qobject_cast<QPushButton*>(c)) {
      EXPECT_EQ(Role(c), QAccessible::Button);
      EXPECT_EQ(Name(c), Shown(b->text()));
    } else if (auto* r = qobject_cast<QRadioButton*>(c)) {
      EXPECT_EQ(Role(c), QAccessible::RadioButton);
      EXPECT_EQ(Name(c), Shown(r->text()));
    } else if (auto* g = qobject_cast<QGroupBox*>(c)) {
      EXPECT_EQ(Role(c), QAccessible::Grouping);
      EXPECT_EQ(Name(c), g->title());
    } else if (auto* l = qobject_cast<QLabel*>(c)) {
      // A picture has no text to compare with, so it only has to carry some name.
      if (!l->pixmap().isNull()) {
        EXPECT_EQ(Role(c), QAccessible::Graphic);
        EXPECT_FALSE(Name(c).isEmpty());
      } else {
        EXPECT_EQ(Role(c), QAccessible::StaticText);
        EXPECT_EQ(Name(c), l->text());
      }
    } else if (qobject_cast<QLineEdit*>(c)) {
      EXPECT_EQ(Role(c), QAccessible::EditableText);
      // A list's filter line is "Filter" and the list's group title.
      const QString name = c->objectName().startsWith(QLatin1String("filter_"))
                               ? Name(c).remove(QStringLiteral("Filter "))
                               : Name(c);
      // A filter line named "Filter Discovery List" is looked up as "Discovery List"; the failure
      // message prints the full name.
      EXPECT_TRUE(labels.contains(name)) << Name(c).toStdString();
      // A filter line's clear button says what it clears.
      const QList<QToolButton*> buttons = c->findChildren<QToolButton*>();
      // Only filter lines must have a button, but the loop below holds a tool button in any other
      // edit to the same naming. The expected name keeps the whole name of the line, as in "Clear
      // Filter Discovery List".
      if (c->objectName().startsWith(QLatin1String("filter_"))) {
        EXPECT_FALSE(buttons.isEmpty());
      }
      for (QToolButton* b : buttons) EXPECT_EQ(Name(b), QStringLiteral("Clear ") + Name(c));
    } else if (qobject_cast<QProgressBar*>(c)) {
      EXPECT_EQ(Role(c), QAccessible::ProgressBar);
      EXPECT_TRUE(labels.contains(Name(c))) << Name(c).toStdString();
    } else if (qobject_cast<QTableView*>(c)) {
      EXPECT_EQ(Role(c), QAccessible::Table);
      EXPECT_TRUE(labels.contains(Name(c))) << Name(c).toStdString();
    } else if (auto* ip = qobject_cast<IpAddressEdit*>(c)) {
      EXPECT_TRUE(labels.contains(Name(c))) << Name(c).toStdString();
      // The four fields are edits of their own, and each must say which part it is, counted from
      // 1: "IP Address, field 1" to "IP Address, field 4".
      for (int f = 0; f < 4; ++f) {
        EXPECT_EQ(Role(ip->Field(f)), QAccessible::EditableText);
        EXPECT_EQ(Name(ip->Field(f)), QStringLiteral("%1, field %2").arg(Name(c)).arg(f + 1));
      }
    } else {
      // Fails on an unknown class so that a new kind of control cannot pass unchecked; it needs a
      // branch above.
      ADD_FAILURE() << "a control the test does not know";
    }
  }
}

// The main window runs with no network and a cfg folder of its own, empty.
class Accessibility : public ::testing::Test {
 protected:
  void SetUp() override {
    // The application object has to exist before a test builds a widget.
    test::App();
    std::string pattern = (std::filesystem::temp_directory_path() / "quorix-a11y-XXXXXX").string();
    // mkdtemp replaces the X's in the string itself, hence the writable data(). root_ is set only
    // once this has succeeded; after a failure TearDown still runs, with an empty path and a null
    // exe_.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    std::filesystem::create_directories(root_ / "cfg");
    exe_ = std::make_unique<ScopedExecutablePath>((root_ / "quorix").string());
  }
  void TearDown() override {
    // The path override ends before the folder it points into is removed. With the error code, a
    // failed removal does not throw.
    exe_.reset();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  std::filesystem::path root_;
  // Held by pointer because the path is known only in SetUp and the override must end before the
  // fixture does.
  std::unique_ptr<ScopedExecutablePath> exe_;
  // A fixture member, so it outlives the dialogs, which are locals of the test bodies.
  RecordingMessageBoxHost boxes_;
};

TEST_F(Accessibility, EveryControlIsAnnouncedByWhatItShows) {
  const std::vector<std::pair<const char*, const DialogTemplate*>> dialogs = {
      {"configuration", &ConfigurationSetTemplate()},
      {"password", &ChangePasswordTemplate()},
      {"dhcp", &DhcpRefreshTemplate()},
      {"group interval", &GroupTimerTemplate()},
      {"firmware", &FirmwareUpgradeTemplate()},
      {"add item", &AddRemoteIpTemplate()},
  };
  for (const auto& [name, tmpl] : dialogs) {
    SCOPED_TRACE(name);
    // A plain CDialog shows the template's own texts, without the start-up code of the dialog's
    // real class. It is declared before its window so that it is destroyed after it.
    CDialog d(*tmpl);
    DialogWindow w(d);
    CheckControls(w);
  }
  CTarnwellDlg main(nullptr);
  DialogWindow mainWindow(main);
  // Runs once the window exists, so the check covers the controls as the start-up code leaves
  // them.
  main.InitDialog();
  CheckControls(mainWindow);
}

TEST_F(Accessibility, TheMenuBarHoldsEveryMenuIncludingHelp) {
  CTarnwellDlg d(nullptr);
  DialogWindow w(d);
  d.InitDialog();
  // Lets pending events run first, since the menu bar may be rebuilt through the event loop.
  QCoreApplication::processEvents();
  QAccessibleInterface* bar = Iface(w.MenuBar());
  ASSERT_NE(bar, nullptr);
  QStringList menus;
  QAccessibleInterface* help = nullptr;
  for (int i = 0; i < bar->childCount(); ++i) {
    QAccessibleInterface* item = bar->child(i);
    // The bar's separator is a child like the menus and would otherwise fail the role check.
    if (item->role() == QAccessible::Separator) continue;
    EXPECT_EQ(item->role(), QAccessible::MenuItem);
    menus << item->text(QAccessible::Name);
    if (menus.back() == QStringLiteral("Help")) help = item;
  }
  EXPECT_EQ(menus, (QStringList{"File", "View", "Option", "Help"}));
  ASSERT_NE(help, nullptr);
  ASSERT_EQ(help->childCount(), 1);  // the Help menu
  QAccessibleInterface* menu = help->child(0);
  // The next two lines read children 0 and 1; further entries are allowed.
  ASSERT_GE(menu->childCount(), 2);
  EXPECT_EQ(menu->child(0)->text(QAccessible::Name), "Documentation");
  EXPECT_EQ(menu->child(1)->text(QAccessible::Name), "About");
}

TEST_F(Accessibility, AboutBoxLabelsReadTheirTexts) {
  CAboutDlg about;
  DialogWindow w(about);
  about.InitDialog();
  // The version is spelled out here, so this line has to change together with the box's text.
  EXPECT_EQ(Name(w.ControlWidget(kIdAboutVersion)), "Quorix Management Utility Version 1.17");
  EXPECT_EQ(Name(w.ControlWidget(kIdAboutNotice)), "Copyright (C) Quorix developers");
  CheckControls(w);
}

TEST_F(Accessibility, IpModeButtonsAreRadioButtonsThatFollowTheModel) {
  CDialog d(ConfigurationSetTemplate());
  DialogWindow w(d);
  const int ids[] = {kIdCfgStatic, kIdCfgDhcp, kIdCfgBootp};
  for (int id : ids) EXPECT_EQ(Role(w.ControlWidget(id)), QAccessible::RadioButton) << id;
  // Reads every button twice, from the widget and from its accessible state, and requires both to
  // agree. The result follows the order of ids: static, DHCP, BOOTP.
  auto checked = [&] {
    std::vector<bool> out;
    for (int id : ids) {
      out.push_back(qobject_cast<QRadioButton*>(w.ControlWidget(id))->isChecked());
      EXPECT_EQ(Iface(w.ControlWidget(id))->state().checked, out.back()) << id;
    }
    return out;
  };
  // The click goes from the widget to the model; the CheckDlgButton calls after it test the other
  // direction.
  QTest::mouseClick(w.ControlWidget(kIdCfgDhcp), Qt::LeftButton);
  EXPECT_EQ(checked(), (std::vector<bool>{false, true, false}));
  // The model may clear them all, which an exclusive button would refuse.
  d.CheckDlgButton(kIdCfgDhcp, false);
  EXPECT_EQ(checked(), (std::vector<bool>{false, false, false}));
  d.CheckDlgButton(kIdCfgBootp, true);
  EXPECT_EQ(checked(), (std::vector<bool>{false, false, true}));
}

}  // namespace
}  // namespace quorix
