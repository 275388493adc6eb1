// What the utility hands to the desktop besides windows: the clipboard's text and
// desktop notifications. The Qt skin installs the real host; without one both do
// nothing; tests install a host that records.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quorix {

class DesktopHost {
 public:
  virtual ~DesktopHost() = default;
  virtual void SetClipboardText(const std::string& text) = 0;
  // One notification with a one-line summary; shown by the desktop's
  // notification service when one runs, dropped otherwise.
  virtual void Notify(const std::string& summary) = 0;
};

void SetClipboardText(const std::string& text);
void NotifyDesktop(const std::string& summary);

// Installs a host; returns the previous one (nullptr: nothing is handed over).
DesktopHost* SetDesktopHost(DesktopHost* host);

// For tests: records what would have reached the desktop.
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
