/*
 * Edits the group interval, saves it and restarts the main window's report timer to match. The box
 * opens with the current setting; OK checks the text before it changes anything, so a rejected
 * value leaves settings and timer as they were and the dialog open.
 */
#include "ops/group_timer.h"

#include <string>

#include "devices/device_tables.h"
#include "ops/validation.h"
#include "platform/message_box.h"
#include "res/group_timer.h"
#include "settings/define_ecf.h"
#include "settings/settings.h"

namespace quorix {

namespace {
constexpr size_t kReadLimit = 10;
}  // namespace

GroupTimer::GroupTimer() : CDialog(GroupTimerTemplate()) {}

bool GroupTimer::OnInitDialog() {
  LimitText(kIdGroupTimerValue, 4);
  SetDlgItemText(kIdGroupTimerValue, std::to_string(CurrentSettings().multicast_timer));
  return true;
}

void GroupTimer::OnOK() {
  std::string text = GetDlgItemText(kIdGroupTimerValue).substr(0, kReadLimit);
  int value = 0;
  if (!IsValidGroupInterval(text, value)) {
    MessageBox(this, "Value of Group Interval must between 120~1225\n ", "Error", BoxIcon::Error);
    return;
  }
  // Saved as typed: "0120" keeps its width and reads back as 120.
  Settings& settings = CurrentSettings();
  CDialog* window = MainWindowParts().window;
  SaveSetting(kSetMulticastTimerFlag, value == 0 ? "0" : "1");
  SaveSetting(kSetMulticastTimer, text);
  settings.multicast_timer = value;
  settings.multicast_timer_flag = value == 0 ? 0 : 1;
  if (window) {
    // The old timer goes first, so 0 simply leaves it stopped. Otherwise the seconds are scaled by
    // 1000: 120 gives 120000, and the highest value, 1225000, still fits an int.
    window->KillTimer(kIgmpReportTimer);
    if (value != 0) window->SetTimer(kIgmpReportTimer, value * 1000);
  }
  EndDialog(kIdOkButton);
}

}  // namespace quorix
