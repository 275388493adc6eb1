#include "qt/qt_socket_watch.h"

#include <QSocketNotifier>
#include <QThread>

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
    queuedSync_.Post(this, [this] { Sync(); });
  });
  BeforeEachWait(this, [this] { Sync(); });
  Sync();
}

QtSocketWatch::~QtSocketWatch() {
  AsyncSelect().UseOwnThread();
}

void QtSocketWatch::Sync() {
  if (!AsyncSelect().WatchedSockets(watched_, version_)) return;
  notifiers_.Match(watched_, [this](int socket) {
    auto* notifier = new QSocketNotifier(socket, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this, socket] { OnReadable(socket); });
    return notifier;
  });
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
