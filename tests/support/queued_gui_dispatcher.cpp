/*
 * Queues tasks under a lock and runs them on whichever thread calls RunPending, having installed
 * itself as the GUI dispatcher for its lifetime.
 */
#include "support/queued_gui_dispatcher.h"

#include <deque>
#include <mutex>

namespace quorix {

struct QueuedGuiDispatcher::Impl {
  std::mutex mutex;
  std::deque<GuiTask> tasks;
};

QueuedGuiDispatcher::QueuedGuiDispatcher()
    : impl_(std::make_unique<Impl>()), previous_(SetGuiDispatcher(this)) {}

QueuedGuiDispatcher::~QueuedGuiDispatcher() {
  SetGuiDispatcher(previous_);
}

void QueuedGuiDispatcher::Post(GuiTask task) {
  std::lock_guard lock(impl_->mutex);
  impl_->tasks.push_back(std::move(task));
}

int QueuedGuiDispatcher::RunPending() {
  int count = 0;
  // Bounded: tasks that keep queueing more are run in later calls.
  for (int round = 0; round < 1000; ++round) {
    std::deque<GuiTask> batch;
    {
      std::lock_guard lock(impl_->mutex);
      // Takes the whole queue and releases the lock before running anything, so a task can call
      // Post without deadlock.
      batch.swap(impl_->tasks);
    }
    if (batch.empty()) break;
    for (auto& task : batch) {
      task();
      ++count;
    }
  }
  return count;
}

}  // namespace quorix
