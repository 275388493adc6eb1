// The desktop host of the tests: records what would have reached the clipboard
// and the notification service.
#pragma once

#include <string>
#include <vector>

#include "platform/desktop.h"

namespace quorix {

class RecordingDesktopHost : public DesktopHost {
 public:
  RecordingDesktopHost();
  ~RecordingDesktopHost() override;
  RecordingDesktopHost(const RecordingDesktopHost&) = delete;
  RecordingDesktopHost& operator=(const RecordingDesktopHost&) = delete;
  void SetClipboardText(const std::string& text) override { clipboard.push_back(text); }
  void Notify(const std::string& summary) override { notifications.push_back(summary); }

  std::vector<std::string> clipboard;
  std::vector<std::string> notifications;

 private:
  DesktopHost* previous_;
};

}  // namespace quorix
