/*
 * Tests the queue that shows message boxes one after another. Boxes requested while one is open
 * have to wait, within a fixed limit and without repeats, and a window's waiting boxes can be
 * discarded. The recording host keeps each box shown and can run a callback while one is open,
 * which is how the first test fills the queue.
 */
#include "platform/box_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/process_state.h"
#include "platform/wnd.h"
#include "support/recording_message_box_host.h"

namespace quorix {
namespace {

struct BoxQueueTest : ::testing::Test {
  // The queue outlives a test, so it is emptied at both ends to keep waiting boxes from reaching
  // the next one.
  void SetUp() override { ClearQueuedBoxes(); }
  void TearDown() override { ClearQueuedBoxes(); }
  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (const BoxRequest& b : boxes.shown) out.push_back(b.text);
    return out;
  }
  RecordingMessageBoxHost boxes;
};

TEST_F(BoxQueueTest, WaitingBoxesAreBoundedAndMergedByTextAndCaption) {
  bool fed = false;
  boxes.whileOpen = [&](const BoxRequest&) {
    // Only the first box feeds the queue; otherwise each waiting box would refill it when shown.
    if (fed) return;
    fed = true;
    QueueBox(nullptr, "first", "Error", BoxIcon::Error);  // waits: the open one is not merged
    QueueBox(nullptr, "first", "Information", BoxIcon::Information);  // another caption
    for (size_t i = 0; i < kMaxWaitingBoxes + 10; ++i)
      ShowBoxInTurn(nullptr, "text " + std::to_string(i % (kMaxWaitingBoxes + 5)), "Error");
  };
  ShowBoxInTurn(nullptr, "first", "Error", BoxIcon::Error);
  std::vector<std::string> expected = {"first", "first", "first"};
  // The two waiting boxes named 'first' take two places, leaving the limit less two for the
  // numbered texts. Adding 2 to i avoids subtracting from an unsigned limit.
  for (size_t i = 0; i + 2 < kMaxWaitingBoxes; ++i) expected.push_back("text " + std::to_string(i));
  EXPECT_EQ(Texts(), expected);
  EXPECT_EQ(boxes.shown[2].caption, "Information");
  EXPECT_EQ(QueuedBoxCount(), 0u);
}

TEST_F(BoxQueueTest, AWindowThatGoesTakesOnlyItsOwnWaitingBoxes) {
  CWnd one, two;
  QueueBox(&one, "a", "Error", BoxIcon::Error);
  QueueBox(&two, "b", "Error", BoxIcon::Error);
  QueueBox(&one, "c", "Error", BoxIcon::Error);
  DiscardQueuedBoxes(&one);
  ShowQueuedBoxes();
  EXPECT_EQ(Texts(), std::vector<std::string>{"b"});
  EXPECT_EQ(boxes.shown[0].owner, &two);
}

}  // namespace
}  // namespace quorix
