// The 24 blocks of window-message numbers handed to local addresses: slot i owns
// base + 0 (broadcast), + 1 (multicast), + 2 (reply) and + 3 (TFTP socket).
#pragma once

#include <array>
#include <optional>

namespace quorix {

inline constexpr int kEventSlotCount = 24;
inline constexpr int kFirstEventMessage = 33273;
inline constexpr int kLastEventMessage = kFirstEventMessage + 4 * kEventSlotCount - 1;  // 33368

enum EventOffset { kBroadcastEvent = 0, kMulticastEvent = 1, kReplyEvent = 2, kTftpEvent = 3 };

// The read event in the low word of a socket message's second parameter.
inline constexpr int kFdRead = 1;

struct EventSlot {
  int base = 0;
  bool used = false;
};

class EventSlots {
 public:
  EventSlots();
  // The lowest free slot, now marked used; nullopt when all 24 are taken.
  std::optional<int> Allocate();
  void Free(int slot);
  const EventSlot& operator[](int slot) const { return slots_[slot]; }

 private:
  std::array<EventSlot, kEventSlotCount> slots_;
};

constexpr int SlotBase(int slot) {
  return kFirstEventMessage + 4 * slot;
}
constexpr bool IsEventMessage(int message) {
  return message >= kFirstEventMessage && message <= kLastEventMessage;
}
constexpr bool IsTftpMessage(int message) {
  return IsEventMessage(message) && (message - kFirstEventMessage) % 4 == kTftpEvent;
}

}  // namespace quorix
