// The launcher of the tests: records every argument vector and answers with
// result; nothing is started.
#pragma once

#include <string>
#include <vector>

#include "platform/launcher.h"

namespace quorix {

class RecordingLauncher : public LauncherHost {
 public:
  RecordingLauncher();
  ~RecordingLauncher() override;
  RecordingLauncher(const RecordingLauncher&) = delete;
  RecordingLauncher& operator=(const RecordingLauncher&) = delete;
  bool Launch(const std::vector<std::string>& argv, LaunchFailed failed) override;

  std::vector<std::vector<std::string>> launched;
  // Each started launch's failure handler, for a test to play a failing opener.
  std::vector<LaunchFailed> failures;
  bool result = true;

 private:
  LauncherHost* previous_;
};

}  // namespace quorix
