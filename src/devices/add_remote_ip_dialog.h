// "Remote IP": the dialog of "Add item", which takes the address of a switch to
// monitor and writes the hand-added record into the given monitor slot.
#pragma once

#include "platform/wnd.h"
#include "res/add_remote_ip.h"

namespace quorix {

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
