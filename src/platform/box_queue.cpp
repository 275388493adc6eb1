#include "platform/box_queue.h"

#include <algorithm>
#include <deque>

#include "platform/process_state.h"

namespace quorix {
namespace {

std::deque<BoxRequest> g_waiting;
bool g_showing = false;

}  // namespace

void QueueBox(CWnd* owner, const std::string& text, const std::string& caption, BoxIcon icon) {
  const bool waiting = std::any_of(g_waiting.begin(), g_waiting.end(), [&](const BoxRequest& b) {
    return b.text == text && b.caption == caption;
  });
  if (waiting || g_waiting.size() >= kMaxWaitingBoxes) return;
  g_waiting.push_back(BoxRequest{owner, text, caption, icon, BoxButtons::Ok});
}

void ShowQueuedBoxes() {
  if (g_showing) return;
  g_showing = true;
  while (!g_waiting.empty()) {
    BoxRequest box = std::move(g_waiting.front());
    g_waiting.pop_front();
    MessageBox(box.owner, box.text, box.caption, box.icon, box.buttons);
  }
  g_showing = false;
}

void ShowBoxInTurn(CWnd* owner, const std::string& text, const std::string& caption, BoxIcon icon) {
  QueueBox(owner, text, caption, icon);
  ShowQueuedBoxes();
}

size_t QueuedBoxCount() {
  return g_waiting.size();
}

void ClearQueuedBoxes() {
  g_waiting.clear();
}

void DiscardQueuedBoxes(CWnd* owner) {
  std::erase_if(g_waiting, [owner](const BoxRequest& b) { return b.owner == owner; });
}

}  // namespace quorix
