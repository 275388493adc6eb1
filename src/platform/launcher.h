// The shell's document launcher: starts a program with an argument vector (never
// through a shell) and does not wait for it. Tests install a host that records
// the launches instead of starting anything.
#pragma once

#include <string>
#include <vector>

#include "platform/process_state.h"

namespace quorix {

class LauncherHost {
 public:
  virtual ~LauncherHost() = default;
  // argv[0] is the program, looked up in PATH. True when it was started.
  virtual bool Launch(const std::vector<std::string>& argv) = 0;
};

// Starts program with args through the installed host.
bool LaunchProgram(const std::string& program, const std::vector<std::string>& args);
// Opens a document or address with the desktop's default handler (xdg-open).
bool OpenDocument(const std::string& target);

}  // namespace quorix
