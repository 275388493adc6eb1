/*
 * Takes over as message box host while it lives, recording each request and answering OK, then
 * puts the previous host back.
 */
#include "cli/box_capture.h"

namespace quorix::cli {

BoxCapture::BoxCapture() : previous_(SetMessageBoxHost(this)) {}

BoxCapture::~BoxCapture() {
  SetMessageBoxHost(previous_);
}

int BoxCapture::Show(const BoxRequest& box) {
  shown_.push_back(box);
  // Called after the box is recorded, so the callback already finds it in shown_.
  if (onShow) onShow(box);
  return kIdOk;
}

// A null owner matches every box.
std::vector<std::string> BoxCapture::TextsSince(size_t from, const CWnd* owner) const {
  std::vector<std::string> texts;
  for (size_t i = from; i < shown_.size(); ++i) {
    if (owner == nullptr || shown_[i].owner == owner) texts.push_back(shown_[i].text);
  }
  return texts;
}

}  // namespace quorix::cli
