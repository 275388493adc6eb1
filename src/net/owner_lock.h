// The owner's lock: an exclusive flock on the namespace's lock file, held for
// the life of the process (the kernel drops it when the process ends, SIGKILL
// included, so the next process becomes the owner at once).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace quorix {

class OwnerLock {
 public:
  // The lock, or nullptr when another process holds it (or the file cannot be
  // opened; error then says why).
  static std::unique_ptr<OwnerLock> TryTake(const std::string& path, std::string& error);
  ~OwnerLock();
  // Writes who holds it into the file, for those who find the holder silent.
  void Describe(uint32_t pid, const std::string& name);
  OwnerLock(const OwnerLock&) = delete;
  OwnerLock& operator=(const OwnerLock&) = delete;

 private:
  explicit OwnerLock(int fd) : fd_(fd) {}
  int fd_;
};

// Who holds the lock at path, as it wrote there; nothing when it wrote nothing
// or has gone.
struct LockHolder {
  std::string name;  // printable
  uint32_t pid = 0;
};
std::optional<LockHolder> ReadLockHolder(const std::string& path);
// The process is stopped (Ctrl+Z, SIGSTOP).
bool ProcessStopped(uint32_t pid);
// "quorix-cli poll, pid 42", with ", stopped" when it is.
std::string DescribeOwner(const std::string& name, uint32_t pid);

}  // namespace quorix
