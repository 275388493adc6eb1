// Calls a function on the GUI thread whenever a descriptor turns readable: how
// the event loop waits on the sockets' read notification itself, one wake-up per
// datagram.
#pragma once

#include <QObject>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace quorix {

class QtReadNotifier : public QObject {
 public:
  // Nothing is watched when fd is negative.
  QtReadNotifier(int fd, std::function<void()> onReadable);
  ~QtReadNotifier() override;

 private:
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace quorix
