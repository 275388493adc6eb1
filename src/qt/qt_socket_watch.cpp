#include "qt/qt_socket_watch.h"

#include <QAbstractEventDispatcher>
#include <QSocketNotifier>
#include <QThread>
#include <algorithm>

#include "net/socket_events.h"

namespace quorix {

QtSocketWatch::QtSocketWatch() {
  AsyncSelect().UseGuiThreadWait([this] {
    if (QThread::currentThread() == thread()) {
      // What a dispatch changes is synced right after it.
      if (!dispatching_) Sync();
      return;
    }
    // Another thread's change: one queued call, however many changes come first.
    if (syncQueued_.exchange(true)) return;
    QMetaObject::invokeMethod(
        this,
        [this] {
          syncQueued_ = false;
          Sync();
        },
        Qt::QueuedConnection);
  });
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
    connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { Sync(); });
  }
  Sync();
}

QtSocketWatch::~QtSocketWatch() {
  AsyncSelect().UseOwnThread();
  for (auto& [socket, notifier] : notifiers_) delete notifier;
}

void QtSocketWatch::Sync() {
  if (!AsyncSelect().WatchedSockets(watched_, version_)) return;
  for (auto it = notifiers_.begin(); it != notifiers_.end();) {
    // Qt switches a notifier off for good when its descriptor was closed under it;
    // a socket that got the same number afterwards needs a new one.
    if (it->second->isEnabled() &&
        std::binary_search(watched_.begin(), watched_.end(), it->first)) {
      ++it;
      continue;
    }
    // It may be the notifier whose signal is being handled.
    it->second->setEnabled(false);
    it->second->deleteLater();
    it = notifiers_.erase(it);
  }
  for (int socket : watched_) {
    if (notifiers_.count(socket) != 0) continue;
    auto* notifier = new QSocketNotifier(socket, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this, socket] { OnReadable(socket); });
    notifiers_[socket] = notifier;
  }
}

void QtSocketWatch::OnReadable(int socket) {
  const bool outer = !dispatching_;
  dispatching_ = true;
  AsyncSelect().DispatchSocket(socket);
  if (outer) dispatching_ = false;
  // A socket its window did not read stays quiet until a receive re-arms it.
  Sync();
}

}  // namespace quorix
