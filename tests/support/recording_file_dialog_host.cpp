/*
 * Puts itself in as the process's file chooser host while it lives and puts the former host back
 * at its end, so nested instances must end in reverse order.
 */
#include "support/recording_file_dialog_host.h"

namespace quorix {

RecordingFileDialogHost::RecordingFileDialogHost() : previous_(SetFileDialogHost(this)) {}

RecordingFileDialogHost::~RecordingFileDialogHost() {
  SetFileDialogHost(previous_);
}

std::optional<std::string> RecordingFileDialogHost::Run(const FileDialogRequest& request) {
  requests.push_back(request);
  if (answers.empty()) return std::nullopt;
  std::optional<std::string> answer = answers.front();
  answers.erase(answers.begin());
  return answer;
}

}  // namespace quorix
