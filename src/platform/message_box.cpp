/*
 * Sends each box to one current host, whose pointer is never null: by default, and after nullptr
 * is installed, a silent host answers kIdOk whatever the buttons.
 */
#include "platform/message_box.h"

#include "platform/wnd.h"

namespace quorix {
namespace {

class SilentHost : public MessageBoxHost {
 public:
  int Show(const BoxRequest&) override { return kIdOk; }
};

SilentHost g_silent;
MessageBoxHost* g_host = &g_silent;

}  // namespace

int MessageBox(CWnd* owner, const std::string& text, const std::string& caption, BoxIcon icon,
               BoxButtons buttons) {
  if (owner == nullptr) return g_host->Show(BoxRequest{owner, text, caption, icon, buttons});
  // The owner is told before and after the box, so it must outlive the call to Show.
  owner->BoxOpened();
  const int answer = g_host->Show(BoxRequest{owner, text, caption, icon, buttons});
  owner->BoxClosed();
  return answer;
}

int AppMessageBox(CWnd* owner, const std::string& text) {
  return MessageBox(owner, text, kAppTitle, BoxIcon::Warning, BoxButtons::Ok);
}

MessageBoxHost* SetMessageBoxHost(MessageBoxHost* host) {
  MessageBoxHost* previous = g_host;
  g_host = host ? host : &g_silent;
  return previous;
}

}  // namespace quorix
