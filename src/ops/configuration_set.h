// The "Configuration setting" dialog and its change request.
#pragma once

#include "ops/process_state.h"
#include "platform/wnd.h"
#include "protocol/device_record.h"

namespace quorix {

class Configuration_Set : public CDialog {
 public:
  Configuration_Set();

 protected:
  bool OnInitDialog() override;
  void OnCommand(int id) override;
  // Enter and Escape belong to the focused control, never to the dialog.
  void OnOK() override {}
  void OnCancel() override {}
  void OnClose() override { EndDialog(kIdCancelButton); }

 private:
  void OnStatic();
  void OnDynamic(int id);
  void OnSet();
  void EnableAddresses(bool enable);
};

// Sends the configuration request record to the selected switch: 0 when sent,
// -1 after showing the send failure.
int SendConfigurationRequest();

}  // namespace quorix
