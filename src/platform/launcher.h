// The shell's document launcher: starts a program with an argument vector (never
// through a shell) and does not wait for it. Tests install a host that records
// the launches instead of starting anything.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/process_state.h"

namespace quorix {

// Runs once on the GUI thread when a started program ends with an error status
// or by a signal.
using LaunchFailed = std::function<void()>;

class LauncherHost {
 public:
  virtual ~LauncherHost() = default;
  // argv[0] is the program, looked up in PATH. True when it was started; then
  // failed (when set) is posted if the program ends in failure.
  virtual bool Launch(const std::vector<std::string>& argv, LaunchFailed failed) = 0;
};

// Starts program with args through the installed host.
bool LaunchProgram(const std::string& program, const std::vector<std::string>& args,
                   LaunchFailed failed = {});
// Opens a document or address with the desktop's default handler (xdg-open).
// failed runs when nothing can open it: at once when xdg-open cannot be started
// (and false is returned), else on the GUI thread when it ends in failure.
bool OpenDocument(const std::string& target, LaunchFailed failed = {});

}  // namespace quorix
