// The GUI queue of the tests: Post from any thread, RunPending on the test's
// thread.
#pragma once

#include <memory>

#include "platform/wnd.h"

namespace quorix {

class QueuedGuiDispatcher : public GuiDispatcher {
 public:
  QueuedGuiDispatcher();
  ~QueuedGuiDispatcher() override;
  void Post(GuiTask task) override;
  int RunPending();  // runs what is queued now (and what those tasks queue); returns the count
 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  GuiDispatcher* previous_;
};

}  // namespace quorix
