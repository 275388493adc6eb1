// The Qt event loop drives the owner's relay: a socket notifier for each
// descriptor the relay asks to be watched (reading, and writing while answers
// wait for a slow client), brought in line whenever the loop is about to wait.
// A second window's request raises this process's window.
#pragma once

#include <QObject>
#include <utility>

#include "qt/notifier_sync.h"

class QTimer;

namespace quorix {

class RelayServer;

class QtRelayWatch : public QObject {
 public:
  // Construct and destroy it on the GUI thread; relay outlives it.
  explicit QtRelayWatch(RelayServer& relay);
  ~QtRelayWatch() override;

 private:
  void Sync();
  void OnActivated(int fd, bool write);

  RelayServer& relay_;
  // Keyed by (descriptor, for writing).
  NotifierSet<std::pair<int, bool>> notifiers_;
  CoalescedCall queuedSync_;
  QTimer* pending_ = nullptr;  // brings the loop back while clients' sends wait
};

// Raises and activates the application's foremost window (its modal dialog
// when one is open).
void RaiseApplicationWindow();

}  // namespace quorix
