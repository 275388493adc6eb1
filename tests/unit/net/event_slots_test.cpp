/*
 * Checks how event slots are handed out and which message numbers belong to them.
 */
#include "net/event_slots.h"

#include <gtest/gtest.h>

namespace quorix {
namespace {

TEST(EventSlots, HandsOutTheLowestFreeSlotAndRunsOutAfter24) {
  EventSlots slots;
  for (int i = 0; i < kEventSlotCount; ++i) {
    ASSERT_EQ(slots.Allocate(), i);
    EXPECT_EQ(slots[i].base, 33273 + 4 * i);
  }
  EXPECT_EQ(slots.Allocate(), std::nullopt);
  // Freed as 7, 3 but handed out as 3, 7: the lowest number wins, not the order of release.
  slots.Free(7);
  slots.Free(3);
  EXPECT_EQ(slots.Allocate(), 3);
  EXPECT_EQ(slots.Allocate(), 7);
}

TEST(EventSlots, MessageNumbersCoverTheFourSocketsOfEverySlot) {
  // The last slot starts at 33273 + 4 * 23 = 33365 and ends at 33368, its TFTP number.
  EXPECT_EQ(kLastEventMessage, 33368);
  EXPECT_FALSE(IsEventMessage(33272));
  EXPECT_TRUE(IsEventMessage(33273));
  EXPECT_TRUE(IsEventMessage(33368));
  EXPECT_FALSE(IsEventMessage(33369));
  EXPECT_TRUE(IsTftpMessage(33276));
  EXPECT_TRUE(IsTftpMessage(33276 + 4 * 23));
  EXPECT_FALSE(IsTftpMessage(33275));
  EXPECT_FALSE(IsTftpMessage(33277));
}

}  // namespace
}  // namespace quorix
