/*
 * A background thread runs a pass, then sleeps until the interval is over or Stop wakes it. The
 * mutex guards the stop flag and the pass count but is free during the pass itself, so Stop can
 * raise the flag meanwhile.
 */
#include "net/interface_watcher.h"

#include "net/reconcile.h"
#include "platform/wnd.h"

namespace quorix {

InterfaceWatcher::InterfaceWatcher(SocketSet& set, InterfaceTableSource& source,
                                   std::chrono::milliseconds interval)
    : set_(set), source_(source), interval_(interval) {}

InterfaceWatcher::~InterfaceWatcher() {
  Stop();
}

void InterfaceWatcher::Start() {
  std::lock_guard lock(mutex_);
  // A stopped watcher stays stopped: Start after Stop does nothing.
  if (thread_.joinable() || stop_) return;
  thread_ = std::thread([this] { Run(); });
}

void InterfaceWatcher::Stop() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  // A thread cannot join itself, so Stop called from within a pass only sets the flag.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void InterfaceWatcher::RunPass() {
  // Held across all three steps; the matching steps lock the set again, so this lock has to be
  // reentrant.
  auto setLock = set_.Lock();
  RebuildInterfaceList(source_, list_, set_.NotifyWindow());
  MatchInterfaces(set_, list_);
  ReconcileSockets(set_, list_);
  std::lock_guard lock(mutex_);
  ++passes_;
}

int InterfaceWatcher::Passes() const {
  std::lock_guard lock(mutex_);
  return passes_;
}

void InterfaceWatcher::Run() {
  std::unique_lock lock(mutex_);
  while (!stop_) {
    // RunPass takes this mutex itself to count the pass.
    lock.unlock();
    RunPass();
    lock.lock();
    wake_.wait_for(lock, interval_, [this] { return stop_; });
  }
}

}  // namespace quorix
