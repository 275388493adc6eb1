// The "Group Interval" dialog: the period of the utility's IGMP reports, or 0 to
// stop them.
#pragma once

#include "platform/wnd.h"

namespace quorix {

// Timer 3 of the main window sends the IGMP report.
inline constexpr int kIgmpReportTimer = 3;

class GroupTimer : public CDialog {
 public:
  GroupTimer();

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
};

}  // namespace quorix
