// What the utility hands to the desktop besides windows: the clipboard's text and
// desktop notifications. The Qt skin installs the real host (SetDesktopHost in
// process_state.h); without one both do nothing.
#pragma once

#include <string>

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

}  // namespace quorix
