// The owner's lock: an exclusive flock on the namespace's lock file, held for
// the life of the process (the kernel drops it when the process ends, SIGKILL
// included, so the next process becomes the owner at once).
#pragma once

#include <memory>
#include <string>

namespace quorix {

class OwnerLock {
 public:
  // The lock, or nullptr when another process holds it (or the file cannot be
  // opened; error then says why).
  static std::unique_ptr<OwnerLock> TryTake(const std::string& path, std::string& error);
  ~OwnerLock();
  OwnerLock(const OwnerLock&) = delete;
  OwnerLock& operator=(const OwnerLock&) = delete;

 private:
  explicit OwnerLock(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace quorix
