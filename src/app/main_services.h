// What the main window starts but does not own besides the transport: the
// interface watcher and the poll worker, and the end of the sockets' use. Only
// the real program installs the live set; tests and the gui tests run the
// window without them, so no socket is opened.
#pragma once

namespace quorix {

class MainServices {
 public:
  virtual ~MainServices() = default;
  virtual void StartInterfaceWatcher() = 0;
  virtual void StartPollWorker() = 0;
  // Every socket closed, then sockets use ended (the close box).
  virtual void CloseAll() = 0;
  // Sockets use ended without closing them one by one (the two "Exit"s).
  virtual void EndSocketsUse() = 0;
};

// Does nothing: the window runs with no network at all.
class NoMainServices : public MainServices {
 public:
  void StartInterfaceWatcher() override {}
  void StartPollWorker() override {}
  void CloseAll() override {}
  void EndSocketsUse() override {}
};

}  // namespace quorix
