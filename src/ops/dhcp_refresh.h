// The "DHCP Refresh" dialog and its change request.
#pragma once

#include "ops/change_request.h"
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

// Sends a DHCP refresh request record to the target: empty when sent, else the
// failure's text.
std::string SendDhcpRefreshRequest(const DeviceRecord& request, const ChangeTarget& target);

}  // namespace quorix
