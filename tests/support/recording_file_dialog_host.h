// The file chooser host of the tests: records every request and answers from a
// queue.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/file_dialog.h"

namespace quorix {

// Cancels when the queue is empty.
class RecordingFileDialogHost : public FileDialogHost {
 public:
  RecordingFileDialogHost();
  ~RecordingFileDialogHost() override;
  RecordingFileDialogHost(const RecordingFileDialogHost&) = delete;
  RecordingFileDialogHost& operator=(const RecordingFileDialogHost&) = delete;
  std::optional<std::string> Run(const FileDialogRequest& request) override;

  std::vector<FileDialogRequest> requests;
  std::vector<std::optional<std::string>> answers;  // consumed from the front

 private:
  FileDialogHost* previous_;
};

}  // namespace quorix
