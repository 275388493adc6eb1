// "Remote IP": the dialog of "Add item", which takes the address of a switch to
// monitor and writes the hand-added record into the given monitor slot.
#pragma once

#include "platform/dialog_template.h"
#include "platform/wnd.h"

namespace quorix {

inline constexpr int kIdRemoteIpDialog = 133;
inline constexpr int kIdRemoteIpLabel = 1115;
inline constexpr int kIdRemoteIpAddress = 1010;

const DialogTemplate& AddRemoteIpTemplate();

class Add_remoteIP : public CDialog {
 public:
  // slot: the monitor slot the OK handler fills (the Monitor List's row count).
  explicit Add_remoteIP(int slot) : CDialog(AddRemoteIpTemplate()), slot_(slot) {}

 protected:
  void OnOK() override;

 private:
  int slot_;
};

}  // namespace quorix
