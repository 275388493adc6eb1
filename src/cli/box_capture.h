// The core reports refusals and failures through message boxes; the command line
// keeps their texts instead of showing them, so that a command can print the
// same words and pick its exit status.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/message_box.h"

namespace quorix::cli {

class BoxCapture : public MessageBoxHost {
 public:
  BoxCapture();
  ~BoxCapture() override;
  BoxCapture(const BoxCapture&) = delete;
  BoxCapture& operator=(const BoxCapture&) = delete;

  // Every box answers OK, as a user reading it would.
  int Show(const BoxRequest& box) override;

  const std::vector<BoxRequest>& Shown() const { return shown_; }
  // The texts shown since count `from`, for the owner given (nullptr: any owner).
  std::vector<std::string> TextsSince(size_t from, const CWnd* owner = nullptr) const;
  size_t Count() const { return shown_.size(); }

  // Called for each box as it is shown, before the core goes on.
  std::function<void(const BoxRequest&)> onShow;

 private:
  std::vector<BoxRequest> shown_;
  MessageBoxHost* previous_;
};

}  // namespace quorix::cli
