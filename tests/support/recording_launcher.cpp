/*
 * Stands in as the launcher host for its lifetime, and keeps the failure handler just for launches
 * it reports as started.
 */
#include "support/recording_launcher.h"

namespace quorix {

RecordingLauncher::RecordingLauncher() : previous_(SetLauncherHost(this)) {}

RecordingLauncher::~RecordingLauncher() {
  SetLauncherHost(previous_);
}

bool RecordingLauncher::Launch(const std::vector<std::string>& argv, LaunchFailed failed) {
  launched.push_back(argv);
  if (result) failures.push_back(std::move(failed));
  return result;
}

}  // namespace quorix
