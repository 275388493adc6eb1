/*
 * Holds message boxes in a first-in, first-out queue and shows them one at a time. Queueing merges
 * a box with a waiting one of equal text and caption; showing takes boxes off the front until none
 * is left, then runs each box's callbacks after it closes. A flag keeps nested calls from opening
 * a second box inside the first.
 */
#include "platform/box_queue.h"

#include <algorithm>
#include <deque>
#include <utility>
#include <vector>

#include "platform/process_state.h"
#include "platform/wnd.h"

namespace quorix {
namespace {

struct WaitingBox {
  BoxRequest box;
  std::vector<std::function<void()>> answered;
};

std::deque<WaitingBox> g_waiting;
bool g_showing = false;

}  // namespace

void QueueBox(CWnd* owner, const std::string& text, const std::string& caption, BoxIcon icon,
              std::function<void()> answered) {
  auto same = std::find_if(g_waiting.begin(), g_waiting.end(), [&](const WaitingBox& w) {
    return w.box.text == text && w.box.caption == caption;
  });
  if (same != g_waiting.end()) {
    // The joined box keeps its first owner and icon; only the callback is added.
    if (answered) same->answered.push_back(std::move(answered));
    return;
  }
  // One that someone waits on is never dropped.
  if (g_waiting.size() >= kMaxWaitingBoxes && !answered) return;
  WaitingBox w{BoxRequest{owner, text, caption, icon, BoxButtons::Ok}, {}};
  if (answered) w.answered.push_back(std::move(answered));
  g_waiting.push_back(std::move(w));
}

void ShowQueuedBoxes() {
  if (g_showing) return;
  g_showing = true;
  while (!g_waiting.empty()) {
    WaitingBox w = std::move(g_waiting.front());
    // Taken off the queue before it opens, because its event loop may add or remove waiting boxes.
    // An equal box raised meanwhile therefore queues anew.
    g_waiting.pop_front();
    MessageBox(w.box.owner, w.box.text, w.box.caption, w.box.icon, w.box.buttons);
    // Callbacks may queue further boxes; the loop picks them up.
    for (const auto& answered : w.answered) answered();
  }
  g_showing = false;
}

void ShowBoxInTurn(CWnd* owner, const std::string& text, const std::string& caption, BoxIcon icon) {
  QueueBox(owner, text, caption, icon);
  ShowQueuedBoxes();
}

void PostBoxInTurn(CWnd* owner, const std::string& text, const std::string& caption, BoxIcon icon,
                   std::function<void()> answered) {
  QueueBox(owner, text, caption, icon, std::move(answered));
  PostToGui([] { ShowQueuedBoxes(); });
}

size_t QueuedBoxCount() {
  return g_waiting.size();
}

bool HasBoxFor(const CWnd* owner) {
  // An open box has already left the queue, so the owner's own count covers it.
  if (owner != nullptr && owner->OpenBoxes() > 0) return true;
  return std::any_of(g_waiting.begin(), g_waiting.end(),
                     [owner](const WaitingBox& w) { return w.box.owner == owner; });
}

void ClearQueuedBoxes() {
  g_waiting.clear();
}

void DiscardQueuedBoxes(CWnd* owner) {
  // Callbacks of the dropped boxes never run, unlike with DisownQueuedBoxes, which keeps the boxes
  // waiting.
  std::erase_if(g_waiting, [owner](const WaitingBox& w) { return w.box.owner == owner; });
}

void DisownQueuedBoxes(const CWnd* from) {
  for (WaitingBox& w : g_waiting) {
    if (w.box.owner == from) w.box.owner = nullptr;
  }
}

}  // namespace quorix
