#include "qt/qt_socket_watch.h"

#include <QAbstractEventDispatcher>
#include <QSocketNotifier>
#include <QThread>
#include <algorithm>

#include "net/socket_events.h"

namespace quorix {

QtSocketWatch::QtSocketWatch() {
  AsyncSelect().UseGuiThreadWait([this] {
    // Changes made on the GUI thread are picked up before the loop next blocks.
    if (QThread::currentThread() != thread()) {
      QMetaObject::invokeMethod(
          this, [this] { Sync(); }, Qt::QueuedConnection);
    }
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
    if (std::binary_search(watched_.begin(), watched_.end(), it->first)) {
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
  AsyncSelect().DispatchSocket(socket);
  // A socket its window did not read stays quiet until a receive re-arms it.
  Sync();
}

}  // namespace quorix
