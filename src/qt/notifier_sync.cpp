/*
 * Runs callbacks from the Qt event loop, either just before it blocks or as a queued call.
 */
#include "qt/notifier_sync.h"

#include <QAbstractEventDispatcher>
#include <utility>

namespace quorix {

void BeforeEachWait(QObject* receiver, std::function<void()> fn) {
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, receiver, std::move(fn));
}

void CoalescedCall::Post(QObject* receiver, std::function<void()> fn) {
  if (queued_.exchange(true)) return;
  QMetaObject::invokeMethod(
      receiver,
      [this, fn = std::move(fn)] {
        // Cleared before fn runs, so a Post() made during fn queues another call.
        queued_ = false;
        fn();
      },
      Qt::QueuedConnection);
}

}  // namespace quorix
