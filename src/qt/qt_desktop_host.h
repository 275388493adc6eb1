// The desktop as the utility reaches it: the clipboard through Qt, notifications
// through the freedesktop notification service on the session bus.
#pragma once

#include <string>

#include "platform/desktop.h"

namespace quorix {

inline constexpr const char* kNotificationService = "org.freedesktop.Notifications";

class QtDesktopHost : public DesktopHost {
 public:
  QtDesktopHost();
  ~QtDesktopHost() override;
  QtDesktopHost(const QtDesktopHost&) = delete;
  QtDesktopHost& operator=(const QtDesktopHost&) = delete;

  void SetClipboardText(const std::string& text) override;
  // Sent without waiting for an answer; dropped when there is no session bus or
  // no notification service on it.
  void Notify(const std::string& summary) override;

 private:
  DesktopHost* previous_;
};

}  // namespace quorix
