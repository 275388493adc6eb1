/*
 * Answers with the override when one is set, otherwise with what the kernel reports; a mutex
 * guards the override.
 */
#include "platform/exe_path.h"

#include <unistd.h>

#include <mutex>

namespace quorix {
namespace {

std::mutex g_mutex;
std::string g_override;

std::string ReadProcSelfExe() {
  // A path can be longer than any fixed buffer: grow until readlink fits.
  std::string buffer(256, '\0');
  for (int attempt = 0; attempt < 8; ++attempt) {
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return {};
    // readlink cuts a long path without an error, so a result that fills the buffer may be
    // incomplete. The sizes tried run from 256 to 32768 bytes.
    if (static_cast<size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<size_t>(n));
      return buffer;
    }
    buffer.resize(buffer.size() * 2);
  }
  return {};
}

}  // namespace

std::string ExecutablePath() {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_override.empty()) return g_override;
  }
  return ReadProcSelfExe();
}

void SetExecutablePathOverride(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_override = path;
}

ScopedExecutablePath::ScopedExecutablePath(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_mutex);
  previous_ = g_override;
  g_override = path;
}

// Nested objects must end in reverse order of creation, or an outdated override comes back.
ScopedExecutablePath::~ScopedExecutablePath() {
  SetExecutablePathOverride(previous_);
}

}  // namespace quorix
