// The "Configuration setting" dialog and its change request.
#pragma once

#include "ops/change_request.h"
#include "ops/configuration_form.h"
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

  ConfigurationForm form_;
};

// Sends a configuration request record to the target: empty when sent, else the
// failure's text.
std::string SendConfigurationRequest(const DeviceRecord& request, const ChangeTarget& target);

}  // namespace quorix
