#include "support/recording_launcher.h"

namespace quorix {

RecordingLauncher::RecordingLauncher() : previous_(SetLauncherHost(this)) {}

RecordingLauncher::~RecordingLauncher() {
  SetLauncherHost(previous_);
}

bool RecordingLauncher::Launch(const std::vector<std::string>& argv) {
  launched.push_back(argv);
  return result;
}

}  // namespace quorix
