/*
 * Hands out blocks of window-message numbers first-fit; each slot keeps its base for life, so slot
 * 2 starts at 33273 + 8 = 33281.
 */
#include "net/event_slots.h"

namespace quorix {

EventSlots::EventSlots() {
  for (int i = 0; i < kEventSlotCount; ++i) slots_[i].base = SlotBase(i);
}

std::optional<int> EventSlots::Allocate() {
  for (int i = 0; i < kEventSlotCount; ++i) {
    if (!slots_[i].used) {
      slots_[i].used = true;
      return i;
    }
  }
  return std::nullopt;
}

void EventSlots::Free(int slot) {
  if (slot >= 0 && slot < kEventSlotCount) slots_[slot].used = false;
}

}  // namespace quorix
