// Every dialog's texts fit their controls in the dialog's own font, so no label
// or button caption is cut off or wrapped onto a line the control cannot show;
// group boxes carry their titles on the frame's top line.
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTest>

#include "devices/add_remote_ip_dialog.h"
#include "firmware/firmware_upgrade_dialog.h"
#include "gui_fixture.h"
#include "platform/wnd.h"
#include "qt/dialog_window.h"
#include "res/about_box.h"
#include "res/change_password.h"
#include "res/configuration_set.h"
#include "res/dhcp_refresh.h"
#include "res/group_timer.h"
#include "res/main_window.h"

namespace quorix {
namespace {

TEST(DialogLayoutTest, TextsFitTheirControls) {
  test::App();
  const std::vector<std::pair<const char*, const DialogTemplate*>> dialogs = {
      {"main", &MainWindowTemplate()},
      {"about", &AboutBoxTemplate()},
      {"configuration", &ConfigurationSetTemplate()},
      {"password", &ChangePasswordTemplate()},
      {"dhcp", &DhcpRefreshTemplate()},
      {"group interval", &GroupTimerTemplate()},
      {"firmware", &FirmwareUpgradeTemplate()},
      {"add item", &AddRemoteIpTemplate()},
  };
  for (const auto& [name, tmpl] : dialogs) {
    SCOPED_TRACE(name);
    CDialog d(*tmpl);
    DialogWindow w(d);
    for (QLabel* l : w.Client()->findChildren<QLabel*>()) {
      // Splitting an empty text still gives one line, so without this an empty label would be held
      // to the height of a full line.
      if (l->text().isEmpty()) continue;
      const QFontMetrics m(l->font());
      const QStringList lines = l->text().split(QLatin1Char('\n'));
      // Each written line is measured alone and without its padding, so the longest one must fit
      // the width without wrapping.
      for (const QString& line : lines)
        EXPECT_LE(m.horizontalAdvance(line.trimmed()), l->width()) << line.toStdString();
      // With a font 13 pixels high, a text of two lines needs a label at least 26 high.
      EXPECT_LE(m.height() * lines.size(), l->height()) << l->text().toStdString();
    }
    for (QPushButton* b : w.Client()->findChildren<QPushButton*>()) {
      const QFontMetrics m(b->font());
      // Strictly less, so at least one pixel is left over. A mnemonic mark in the caption is
      // measured too, which makes the check slightly stricter than what is shown.
      EXPECT_LT(m.horizontalAdvance(b->text()), b->width()) << b->text().toStdString();
    }
  }
}

TEST(DialogLayoutTest, GroupBoxTitlesSitOnTheFrame) {
  test::App();
  for (const DialogTemplate* tmpl :
       {&MainWindowTemplate(), &ConfigurationSetTemplate(), &FirmwareUpgradeTemplate()}) {
    CDialog d(*tmpl);
    DialogWindow w(d);
    const QList<QGroupBox*> groups = w.Client()->findChildren<QGroupBox*>();
    // Without this a template that had lost its group boxes would pass with nothing checked.
    ASSERT_FALSE(groups.isEmpty()) << tmpl->title;
    for (QGroupBox* g : groups) {
      SCOPED_TRACE(g->title().toStdString());
      // Filled by hand because the group box's own initStyleOption is protected. The style places
      // the frame according to the text and the requested parts, so both must be set before the
      // rectangles are asked for.
      QStyleOptionGroupBox opt;
      opt.initFrom(g);
      opt.text = g->title();
      opt.lineWidth = 1;
      opt.textAlignment = Qt::AlignLeft;
      opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
      const QRect frame =
          g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxFrame, g);
      const QRect label =
          g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
      // The title has to straddle the frame's top line: with the frame at 7, a title from 0 to 14
      // passes, while one from 8 to 22 lies wholly inside and fails.
      EXPECT_LT(label.top(), frame.top());
      EXPECT_GT(label.bottom(), frame.top());
      EXPECT_EQ(frame.left(), 0);
      // QRect::bottom() is the last row inside the rectangle, so a frame that fills a box 100 high
      // ends at 99.
      EXPECT_EQ(frame.bottom(), g->height() - 1);
    }
  }
}

}  // namespace
}  // namespace quorix
