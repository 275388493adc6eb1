// The thread that keeps the socket set in line with the machine's interfaces:
// a pass every interval (5 s), each under the socket set's lock.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "net/interface_list.h"
#include "net/interface_tables.h"
#include "net/socket_set.h"

namespace quorix {

class InterfaceWatcher {
 public:
  static constexpr std::chrono::milliseconds kInterval{5000};

  InterfaceWatcher(SocketSet& set, InterfaceTableSource& source,
                   std::chrono::milliseconds interval = kInterval);
  // Stops and joins the thread.
  ~InterfaceWatcher();
  InterfaceWatcher(const InterfaceWatcher&) = delete;
  InterfaceWatcher& operator=(const InterfaceWatcher&) = delete;

  // Starts the thread; its first pass runs at once.
  void Start();
  // Wakes the thread from its sleep and waits for it to end; a pass under way
  // is finished first. Safe to call more than once.
  void Stop();
  // One pass on the calling thread: rebuild the list, match, reconcile.
  void RunPass();
  int Passes() const;

 private:
  void Run();

  SocketSet& set_;
  InterfaceTableSource& source_;
  std::chrono::milliseconds interval_;
  InterfaceList list_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  int passes_ = 0;
  std::thread thread_;
};

}  // namespace quorix
