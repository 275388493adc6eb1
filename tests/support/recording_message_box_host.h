// The box host of the tests: records every box and answers from a queue.
#pragma once

#include <functional>
#include <vector>

#include "platform/message_box.h"

namespace quorix {

// Answers OK when the queue is empty.
class RecordingMessageBoxHost : public MessageBoxHost {
 public:
  RecordingMessageBoxHost();
  ~RecordingMessageBoxHost() override;
  int Show(const BoxRequest& box) override;

  std::vector<BoxRequest> shown;
  std::vector<int> answers;  // consumed from the front
  // Runs while a box is "open", as a nested event loop would.
  std::function<void(const BoxRequest&)> whileOpen;

 private:
  MessageBoxHost* previous_;
};

}  // namespace quorix
