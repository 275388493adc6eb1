#include "qt/qt_relay_watch.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <set>

#include "net/relay_server.h"

namespace quorix {

QtRelayWatch::QtRelayWatch(RelayServer& relay) : relay_(relay) {
  relay_.onWatchesChanged = [this] { queuedSync_.Post(this, [this] { Sync(); }); };
  relay_.onRaise = [] { RaiseApplicationWindow(); };
  pending_ = new QTimer(this);
  pending_->setSingleShot(true);
  connect(pending_, &QTimer::timeout, this, [this] { Sync(); });
  BeforeEachWait(this, [this] { Sync(); });
  Sync();
}

QtRelayWatch::~QtRelayWatch() {
  relay_.onWatchesChanged = nullptr;
  relay_.onRaise = nullptr;
}

void QtRelayWatch::Sync() {
  std::set<std::pair<int, bool>> wanted;
  for (const RelayServer::Watch& w : relay_.Watches(true)) {
    wanted.insert({w.fd, false});
    if (w.write) wanted.insert({w.fd, true});
  }
  notifiers_.Match(wanted, [this](const std::pair<int, bool>& key) {
    auto* notifier = new QSocketNotifier(
        key.first, key.second ? QSocketNotifier::Write : QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this,
            [this, key] { OnActivated(key.first, key.second); });
    return notifier;
  });
  if (relay_.HasPendingSends() && !pending_->isActive())
    pending_->start(static_cast<int>(kPendingTick.count()));
}

void QtRelayWatch::OnActivated(int fd, bool write) {
  relay_.OnReady(fd, !write, write);
  // Handling may have closed descriptors or left answers waiting, so the watches are compared
  // again.
  Sync();
}

void RaiseApplicationWindow() {
  QWidget* target = QApplication::activeModalWidget();
  if (target == nullptr) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->isVisible() && w->parentWidget() == nullptr) {
        target = w;
        break;
      }
    }
  }
  if (target == nullptr) return;
  if (target->isMinimized()) target->showNormal();
  target->raise();
  target->activateWindow();
}

}  // namespace quorix
