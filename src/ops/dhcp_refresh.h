// The "DHCP Refresh" dialog and its change request.
#pragma once

#include "ops/process_state.h"
#include "platform/wnd.h"
#include "protocol/device_record.h"

namespace quorix {

class DHCP_Refresh : public CDialog {
 public:
  DHCP_Refresh();

 protected:
  bool OnInitDialog() override;
  void OnCommand(int id) override;

 private:
  void OnApply();
};

// Sends the DHCP request record: 0 when sent, -1 after showing the failure.
int SendDhcpRefreshRequest();

}  // namespace quorix
