// The "Password_change" dialog and its change request.
#pragma once

#include <cstddef>
#include <span>

#include "ops/change_request.h"
#include "ops/process_state.h"
#include "platform/wnd.h"
#include "protocol/device_record.h"

namespace quorix {

class Change_Password : public CDialog {
 public:
  Change_Password();

 protected:
  bool OnInitDialog() override;
  void OnCommand(int id) override;
  // Enter and Escape belong to the focused control, never to the dialog.
  void OnOK() override {}
  void OnCancel() override {}
  void OnClose() override { EndDialog(kIdCancelButton); }

 private:
  void OnSet();
};

// Sends a password request record to the target: empty when sent, else the
// failure's text.
std::string SendPasswordRequest(const DeviceRecord& request, const ChangeTarget& target);

}  // namespace quorix
