// What the main window starts but does not own: the socket set, the interface
// watcher and the poll worker. Only the real program installs the live set;
// tests and the gui tests run the window without them, so no socket is opened.
#pragma once

#include <cstdint>
#include <span>

namespace quorix {

class CDialog;

class MainServices {
 public:
  virtual ~MainServices() = default;
  virtual void SetNotifyWindow(CDialog* window) = 0;
  virtual void StartInterfaceWatcher() = 0;
  virtual void StartPollWorker() = 0;
  // The socket that owns a socket event message, or -1.
  virtual int SocketForMessage(int message) = 0;
  // Watches a socket again once its queued datagrams have been read.
  virtual void Rearm(int socket) = 0;
  virtual void SendIgmpReport(std::span<const uint8_t> report) = 0;
  // Every socket closed, then sockets use ended (the close box).
  virtual void CloseAll() = 0;
  // Sockets use ended without closing them one by one (the two "Exit"s).
  virtual void EndSocketsUse() = 0;
};

// Does nothing: the window runs with no network at all.
class NoMainServices : public MainServices {
 public:
  void SetNotifyWindow(CDialog*) override {}
  void StartInterfaceWatcher() override {}
  void StartPollWorker() override {}
  int SocketForMessage(int) override { return -1; }
  void Rearm(int) override {}
  void SendIgmpReport(std::span<const uint8_t>) override {}
  void CloseAll() override {}
  void EndSocketsUse() override {}
};

}  // namespace quorix
