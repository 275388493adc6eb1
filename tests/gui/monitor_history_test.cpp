// The Monitor List's tooltip: a switch's last 24 hours as the liveness timer
// saw them, on a clock of the test's own, after the cell's own text.
#include <stdlib.h>

#include <QTest>
#include <QTextDocument>
#include <filesystem>

#include "app/main_window_dlg.h"
#include "app/monitor_history.h"
#include "devices/device_tables.h"
#include "devices/liveness.h"
#include "devices/row_display.h"
#include "eventlog/process_state.h"
#include "gui_fixture.h"
#include "platform/exe_path.h"
#include "qt/dialog_window.h"
#include "qt/report_model.h"
#include "qt/report_view.h"
#include "res/main_window.h"
#include "settings/settings.h"
#include "support/manual_clock.h"
#include "support/process_state_reset.h"
#include "unit/devices/devices_fixture.h"

namespace quorix {
namespace {

using std::chrono::minutes;

class MonitorHistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::App();
    std::string pattern = (std::filesystem::temp_directory_path() / "quorix-gui-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    std::filesystem::create_directories(root_ / "cfg");
    SetExecutablePathOverride((root_ / "quorix").string());
    test::ResetProcessState();
    clock_.now = std::chrono::hours(1000);
    // 2027-01-04 00:00:00, local time, at clock_.now.
    clock_.local.tm_year = 127;
    clock_.local.tm_mon = 0;
    clock_.local.tm_mday = 4;
    previousHistoryClock_ = SetMonitorHistoryClock(&clock_);
    previousLogClock_ = SetEventLogClock(&clock_);
    dialog_ = std::make_unique<CTarnwellDlg>(nullptr);
    window_ = std::make_unique<DialogWindow>(*dialog_);
    dialog_->InitDialog();
    CurrentSettings().refresh_time.store(60);
  }
  void TearDown() override {
    window_.reset();
    dialog_.reset();
    SetMonitorHistoryClock(previousHistoryClock_);
    SetEventLogClock(previousLogClock_);
    SetExecutablePathOverride("");
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  // Switch n in monitor slot n - 1, not yet answered.
  void Monitored(int n) {
    DeviceRecord r{};
    CopyField(r.ipText, test::IpText(n));
    CopyField(r.macText, test::MacText(n));
    r.ipAddress = test::Ip(n);
    r.notAliveLogged = -1;
    r.groupInterval = -1;
    {
      MonitorTableLock lock(MonitorTableMutex());
      MonitorTable().slot[n - 1] = r;
    }
    ShowMonitorRow(n - 1);
  }
  // A liveness tick with slot i alive (1), not alive (2) or not yet answered (0).
  void Tick(std::initializer_list<int> states) {
    int i = 0;
    for (int state : states) {
      DeviceRecord& r = MonitorTable().slot[i++];
      r.aliveState = static_cast<uint32_t>(state);
      r.notAliveLogged = state == 2 ? kImageNotAlive : -1;
    }
    dialog_->FireTimer(kLivenessTimer);
  }
  QString ToolTip(int row, int column) {
    auto* view = qobject_cast<ReportView*>(window_->ControlWidget(kIdMonitorList));
    return view->Model()->data(view->Model()->index(row, column), Qt::ToolTipRole).toString();
  }

  std::filesystem::path root_;
  ManualClock clock_;
  Clock* previousHistoryClock_ = nullptr;
  Clock* previousLogClock_ = nullptr;
  std::unique_ptr<CTarnwellDlg> dialog_;
  std::unique_ptr<DialogWindow> window_;
};

TEST_F(MonitorHistoryTest, ARowsTooltipShowsItsDayAnHourAMarkItsAvailabilityAndLastChange) {
  Monitored(1);
  Monitored(2);
  Monitored(3);
  // A day of ticks a minute from 00:00: switch 1 not alive for half of 05:00 to
  // 06:00 and all of 10:00 to 11:00; switch 2 not answered for two hours, then
  // not alive; switch 3 never answered.
  for (int tick = 0; tick < 1440; ++tick) {
    const bool down1 = (tick >= 300 && tick < 330) || (tick >= 600 && tick < 660);
    Tick({down1 ? 2 : 1, tick < 120 ? 0 : 2, 0});
    clock_.now += minutes(1);
  }
  clock_.now -= minutes(1);
  clock_.local.tm_hour = 23;
  clock_.local.tm_min = 59;
  const QString legend = "\n\u2587 alive, \u2581 not alive, \u2584 both, \u00B7 not checked";
  EXPECT_EQ(ToolTip(0, kMonIp),
            "10.0.0.1\nLast 24 hours, an hour a mark: "
            "\u2587\u2587\u2587\u2587\u2587\u2584\u2587\u2587\u2587\u2587\u2581"
            "\u2587\u2587\u2587\u2587\u2587\u2587\u2587\u2587\u2587\u2587\u2587\u2587\u2587" +
                legend + "\nAlive over 24 hours: 93.75 %\nLast change: 01/04/2027 11:00:00");
  EXPECT_EQ(ToolTip(1, kMonMac),
            QString::fromStdString(test::MacText(2)) + "\nLast 24 hours, an hour a mark: " +
                QString("\u00B7\u00B7") + QString(22, QChar(0x2581)) + legend +
                "\nAlive over 24 hours: 0.00 %\nLast change: 01/04/2027 02:00:00");
  // Nothing judged: the cell's text alone, as before.
  EXPECT_EQ(ToolTip(2, kMonIp), "10.0.0.3");
  // The cells show what they did.
  auto* view = qobject_cast<ReportView*>(window_->ControlWidget(kIdMonitorList));
  EXPECT_EQ(view->Model()->data(view->Model()->index(0, kMonIp), Qt::DisplayRole).toString(),
            "10.0.0.1");

  // A switch taken out of the list takes its history along; back, it starts afresh.
  {
    MonitorTableLock lock(MonitorTableMutex());
    MonitorTable().slot[0] = MonitorTable().slot[2];
    MonitorTable().slot[2] = DeviceRecord{};
    MonitorTable().slot[1] = DeviceRecord{};
  }
  dialog_->FireTimer(kLivenessTimer);
  EXPECT_EQ(MonitorHistoryText(test::Ip(1)), "");
}

// A name with markup is shown as the text it is: it neither hides the history
// after it nor becomes a forged one.
TEST_F(MonitorHistoryTest, AToolTipShowsASwitchsMarkupAsText) {
  Monitored(1);
  const char* name = "<b>x</b><!--";
  {
    MonitorTableLock lock(MonitorTableMutex());
    CopyField(MonitorTable().slot[0].systemName, name);
  }
  ShowMonitorRow(0);
  for (int tick = 0; tick < 60; ++tick) {
    Tick({1});
    clock_.now += minutes(1);
  }
  const QString tip = ToolTip(0, kMonSystemName);
  QTextDocument shown;
  if (Qt::mightBeRichText(tip))
    shown.setHtml(tip);
  else
    shown.setPlainText(tip);
  const QString text = shown.toPlainText();
  EXPECT_TRUE(text.startsWith(QString(name) + "\nLast 24 hours, an hour a mark: "))
      << text.toStdString();
  EXPECT_TRUE(text.contains("Alive over 24 hours: 100 %")) << text.toStdString();
}

}  // namespace
}  // namespace quorix
