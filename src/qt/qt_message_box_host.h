// Shows the core's message boxes as QMessageBoxes over their owner's window.
#pragma once

#include "platform/message_box.h"

namespace quorix {

class QtMessageBoxHost : public MessageBoxHost {
 public:
  int Show(const BoxRequest& box) override;
};

}  // namespace quorix
