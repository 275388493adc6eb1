// "DHCP Refresh": the ids of its controls and its template.
#pragma once

#include "platform/dialog_template.h"

namespace quorix {

enum DhcpRefreshId : int {
  kIdDhcpPassword = 1132,
  kIdDhcpApply = 1133,
};

const DialogTemplate& DhcpRefreshTemplate();

}  // namespace quorix
