// The Qt event loop watches the sockets of the read notification itself: one
// socket notifier per watched socket, so a datagram costs the loop's one wake-up
// and the receive, and the kernel wakes the loop straight from the socket.
#pragma once

#include <QObject>
#include <cstdint>
#include <vector>

#include "qt/notifier_sync.h"

namespace quorix {

class QtSocketWatch : public QObject {
 public:
  // Takes the waiting over from the notification's own thread. Construct and
  // destroy it on the GUI thread, while no other thread registers sockets.
  QtSocketWatch();
  ~QtSocketWatch() override;

 private:
  // Brings the notifiers in line with the watched sockets.
  void Sync();
  void OnReadable(int socket);

  NotifierSet<int> notifiers_;
  std::vector<int> watched_;
  uint64_t version_ = 0;
  bool dispatching_ = false;  // in OnReadable (GUI thread only)
  CoalescedCall queuedSync_;
};

}  // namespace quorix
