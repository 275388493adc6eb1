// Boxes that wait their turn. Reply handling raises its boxes here instead of
// opening them where it stands: a box runs an event loop of its own, in which
// the next reply would open the next box inside it without bound. The window
// shows the waiting boxes after it has read what is queued, one at a time.
// GUI thread only.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "platform/message_box.h"

namespace quorix {

// Distinct boxes that may wait at once; further ones are dropped (what they
// report is already in the tables and rows).
inline constexpr size_t kMaxWaitingBoxes = 32;

// Adds a box to the waiting ones, unless one with the same text and caption is
// already waiting. answered runs once the box (or the one it joined) is closed.
void QueueBox(CWnd* owner, const std::string& text, const std::string& caption, BoxIcon icon,
              std::function<void()> answered = {});

// Shows the waiting boxes in order, each through MessageBox, until none waits.
// Called again while one of them is open (from that box's event loop), it
// returns at once: the call that opened it shows the rest.
void ShowQueuedBoxes();

// QueueBox, then ShowQueuedBoxes: for boxes that no one waits on, raised by
// events that may arrive while another box is open.
void ShowBoxInTurn(CWnd* owner, const std::string& text, const std::string& caption,
                   BoxIcon icon = BoxIcon::None);

// QueueBox now, and the waiting boxes shown from the GUI loop: for a box that
// must not open a loop where it is raised (the upload's).
void PostBoxInTurn(CWnd* owner, const std::string& text, const std::string& caption, BoxIcon icon,
                   std::function<void()> answered = {});

size_t QueuedBoxCount();
// A box of owner waits or is open.
bool HasBoxFor(const CWnd* owner);
// The waiting boxes of from are shown without an owner (before it goes away).
void DisownQueuedBoxes(const CWnd* from);

// Drops every waiting box of owner (before the window goes away).
void DiscardQueuedBoxes(CWnd* owner);

}  // namespace quorix
