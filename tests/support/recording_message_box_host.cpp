/*
 * Stands in as the message box host for its lifetime; whileOpen runs after the box is recorded and
 * before its answer is taken, so it can still queue one.
 */
#include "support/recording_message_box_host.h"

namespace quorix {

RecordingMessageBoxHost::RecordingMessageBoxHost() : previous_(SetMessageBoxHost(this)) {}

RecordingMessageBoxHost::~RecordingMessageBoxHost() {
  SetMessageBoxHost(previous_);
}

int RecordingMessageBoxHost::Show(const BoxRequest& box) {
  shown.push_back(box);
  if (whileOpen) whileOpen(box);
  if (answers.empty()) return kIdOk;
  int answer = answers.front();
  answers.erase(answers.begin());
  return answer;
}

}  // namespace quorix
