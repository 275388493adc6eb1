// The running executable's own full path, which places the cfg folder and names
// the run-as-administrator value. Tests point it at a temporary folder.
#pragma once

#include <string>

#include "platform/process_state.h"

namespace quorix {

// The full path of the executable (from /proc/self/exe), or the override.
// Empty when neither is available.
std::string ExecutablePath();

// Sets an override for the lifetime of the object, then restores the previous one.
class ScopedExecutablePath {
 public:
  explicit ScopedExecutablePath(const std::string& path);
  ~ScopedExecutablePath();
  ScopedExecutablePath(const ScopedExecutablePath&) = delete;
  ScopedExecutablePath& operator=(const ScopedExecutablePath&) = delete;

 private:
  std::string previous_;
};

}  // namespace quorix
