// What the loop-driven watches (QtRelayWatch, QtSocketWatch) share: socket
// notifiers kept in line with the descriptors wanted, brought in line when the
// loop is about to wait, and changes from any thread folded into one queued call.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <algorithm>
#include <atomic>
#include <functional>
#include <iterator>
#include <map>

namespace quorix {

// Calls fn on receiver's thread each time the Qt event loop is about to wait.
void BeforeEachWait(QObject* receiver, std::function<void()> fn);

// Queues fn on receiver's thread: one queued call however many Post()s come
// before it runs. Any thread may post; receiver owns this.
class CoalescedCall {
 public:
  void Post(QObject* receiver, std::function<void()> fn);

 private:
  std::atomic<bool> queued_{false};
};

// One notifier per wanted key (a descriptor, or a descriptor and a direction).
template <typename Key>
class NotifierSet {
 public:
  NotifierSet() = default;
  NotifierSet(const NotifierSet&) = delete;
  NotifierSet& operator=(const NotifierSet&) = delete;
  ~NotifierSet() {
    for (auto& [key, notifier] : notifiers_) delete notifier;
  }

  // wanted is sorted. Drops the notifiers of keys it no longer holds and those
  // Qt switched off, and makes one with make(key) for each wanted key left
  // without one.
  template <typename Sorted, typename Make>
  void Match(const Sorted& wanted, Make make) {
    for (auto it = notifiers_.begin(); it != notifiers_.end();) {
      // Qt switches a notifier off for good when its descriptor was closed under
      // it; a descriptor that got the same number afterwards needs a new one.
      if (it->second->isEnabled() &&
          std::binary_search(std::begin(wanted), std::end(wanted), it->first)) {
        ++it;
        continue;
      }
      // It may be the notifier whose signal is being handled.
      it->second->setEnabled(false);
      it->second->deleteLater();
      it = notifiers_.erase(it);
    }
    for (const Key& key : wanted)
      if (notifiers_.count(key) == 0) notifiers_[key] = make(key);
  }

 private:
  std::map<Key, QSocketNotifier*> notifiers_;
};

}  // namespace quorix
