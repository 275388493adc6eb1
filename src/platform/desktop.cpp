/*
 * Forwards clipboard text and notifications to the installed host, held in an atomic pointer;
 * without one, calls do nothing.
 */
#include "platform/desktop.h"

#include <atomic>

#include "platform/process_state.h"

namespace quorix {
namespace {

std::atomic<DesktopHost*> g_host{nullptr};

}  // namespace

void SetClipboardText(const std::string& text) {
  // One load serves both test and call.
  if (DesktopHost* host = g_host.load()) host->SetClipboardText(text);
}

void NotifyDesktop(const std::string& summary) {
  if (DesktopHost* host = g_host.load()) host->Notify(summary);
}

DesktopHost* SetDesktopHost(DesktopHost* host) {
  return g_host.exchange(host);
}

}  // namespace quorix
