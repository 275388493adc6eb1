// XDG_RUNTIME_DIR pointed at a private folder of the test's own while it lives,
// so that the locks kept there (a file's, a switch's upload) are not shared with
// tests running beside it. The folder and the old value are put back after.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace quorix::test {

class ScopedRuntimeFolder {
 public:
  ScopedRuntimeFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorix-run-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    folder_ = pattern;
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) saved_ = old;
    setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
  }
  ~ScopedRuntimeFolder() {
    if (saved_) {
      setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
    } else {
      unsetenv("XDG_RUNTIME_DIR");
    }
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  ScopedRuntimeFolder(const ScopedRuntimeFolder&) = delete;
  ScopedRuntimeFolder& operator=(const ScopedRuntimeFolder&) = delete;

  // The folder the locks go to: quorix inside it.
  std::filesystem::path quorix() const { return folder_ / "quorix"; }

 private:
  std::filesystem::path folder_;
  std::optional<std::string> saved_;
};

}  // namespace quorix::test
