// Makes a folder unwritable for as long as it lives, as an installed program's
// folder is for a normal user. Root ignores folder permissions, so for root the
// folder is bound read-only onto itself in a mount namespace of the process's
// own; anyone else gets mode 0555.
#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace quorix::test {

class ScopedReadOnlyFolder {
 public:
  explicit ScopedReadOnlyFolder(const std::filesystem::path& folder) : folder_(folder) {
    if (geteuid() != 0) {
      std::filesystem::permissions(
          folder_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                       std::filesystem::perms::group_read | std::filesystem::perms::group_exec |
                       std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
      ok_ = true;
      return;
    }
    const char* f = folder_.c_str();
    // The mounts stay in this process: nothing outside sees them.
    bound_ = unshare(CLONE_NEWNS) == 0 &&
             mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
             mount(f, f, nullptr, MS_BIND, nullptr) == 0;
    ok_ = bound_ && mount(nullptr, f, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
  }
  ~ScopedReadOnlyFolder() {
    if (bound_)
      umount2(folder_.c_str(), MNT_DETACH);
    else if (geteuid() != 0)
      std::filesystem::permissions(folder_, std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add);
  }
  ScopedReadOnlyFolder(const ScopedReadOnlyFolder&) = delete;
  ScopedReadOnlyFolder& operator=(const ScopedReadOnlyFolder&) = delete;

  // False when the folder could not be made read-only (the test cannot run).
  bool ok() const { return ok_; }

 private:
  std::filesystem::path folder_;
  bool bound_ = false;
  bool ok_ = false;
};

}  // namespace quorix::test
