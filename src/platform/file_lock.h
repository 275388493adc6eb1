// An advisory lock that programs sharing a file take around a read-modify-write
// of it, so that no one's change is lost between another's read and write.
#pragma once

#include <chrono>
#include <string>

namespace quorix {

// The lock file of path, in the user's runtime folder (UserRuntimeFolder) so that
// nothing but the file itself is left beside it: named for path's folder (its
// device and inode) and path's name, so every spelling of the path finds one
// lock. Empty, with error set, when that folder cannot be used or path's folder
// cannot be read.
std::string LockFilePath(const std::string& path, std::string& error);

// A lock of the runtime folder named for what it guards rather than for a file:
// name is the lock file's name there, without ".lock".
struct LockName {
  std::string name;
};

// Holds an exclusive flock on LockFilePath(path) while it lives, made when
// missing (mode 0600; never through a symbolic link) and removed when let go.
// Waits at most wait for another holder; a holder that dies lets go with its
// process.
class ScopedFileLock {
 public:
  ScopedFileLock(const std::string& path, std::chrono::milliseconds wait);
  ScopedFileLock(const LockName& name, std::chrono::milliseconds wait);
  ~ScopedFileLock();
  ScopedFileLock(const ScopedFileLock&) = delete;
  ScopedFileLock& operator=(const ScopedFileLock&) = delete;

  bool held() const { return fd_ >= 0; }
  // Not held because another holder kept it for the whole wait.
  bool busy() const { return busy_; }
  // Why it is not held, in the system's words or ours.
  const std::string& reason() const { return reason_; }

 private:
  void Take(const std::string& lockPath, std::chrono::milliseconds wait);

  int fd_ = -1;
  bool busy_ = false;
  std::string lockPath_;
  std::string reason_;
};

}  // namespace quorix
