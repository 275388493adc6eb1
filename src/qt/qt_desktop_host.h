// The desktop as the utility reaches it: the clipboard through Qt, notifications
// through the freedesktop notification service on the session bus.
#pragma once

#include <QObject>
#include <deque>
#include <memory>
#include <string>
#include <thread>

#include "platform/desktop.h"

namespace quorix {

inline constexpr const char* kNotificationService = "org.freedesktop.Notifications";
// A notification service that does not answer within this is given up on.
inline constexpr int kNotifyTimeoutMs = 3000;
// Notifications kept while the bus is being reached, and calls left unanswered
// at once; beyond them a notification is dropped.
inline constexpr size_t kNotifyQueued = 8;
inline constexpr int kNotifyInFlight = 16;

class QtDesktopHost : public DesktopHost {
 public:
  QtDesktopHost();
  ~QtDesktopHost() override;
  QtDesktopHost(const QtDesktopHost&) = delete;
  QtDesktopHost& operator=(const QtDesktopHost&) = delete;

  void SetClipboardText(const std::string& text) override;
  // Never waits for the bus: the first one reaches the session bus on a thread
  // of its own, the call goes out asynchronously and a service the bus can
  // start on demand is started. Dropped when there is no session bus.
  void Notify(const std::string& summary) override;

 private:
  enum class BusState { NotTried, Connecting, Connected, None };
  void Connected(bool connected);
  void Send(const std::string& summary);

  DesktopHost* previous_;
  // Receives the connection's outcome and the calls' answers on the GUI thread.
  std::unique_ptr<QObject> context_;
  BusState bus_ = BusState::NotTried;
  std::thread connecting_;
  std::deque<std::string> queued_;
  int inFlight_ = 0;
};

}  // namespace quorix
