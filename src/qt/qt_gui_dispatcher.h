// Posts work to the GUI thread's event loop as a queued call.
#pragma once

#include "platform/wnd.h"

namespace quorix {

class QtGuiDispatcher : public GuiDispatcher {
 public:
  void Post(GuiTask task) override;
};

}  // namespace quorix
