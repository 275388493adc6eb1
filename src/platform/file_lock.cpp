#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/file_io.h"
#include "platform/user_folders.h"

namespace quorix {
namespace {

// 64-bit FNV-1a over the folder's identity and the file's name: a name for the
// lock file, not a secret (a collision only makes two files share one lock).
uint64_t LockKey(const struct stat& folder, const std::string& leaf) {
  uint64_t h = 14695981039346656037ull;
  auto mix = [&h](const void* data, size_t n) {
    for (size_t i = 0; i < n; ++i)
      h = (h ^ static_cast<const uint8_t*>(data)[i]) * 1099511628211ull;
  };
  const uint64_t device = folder.st_dev, inode = folder.st_ino;
  mix(&device, sizeof device);
  mix(&inode, sizeof inode);
  mix(leaf.data(), leaf.size());
  return h;
}

// The file is still the one named lockPath: a holder before removed it on letting
// go, and a lock on the removed file excludes no one.
bool StillNamed(int fd, const std::string& lockPath) {
  struct stat held {};
  struct stat named {};
  return fstat(fd, &held) == 0 && lstat(lockPath.c_str(), &named) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

}  // namespace

std::string LockFilePath(const std::string& path, std::string& error) {
  const std::string folder = UserRuntimeFolder(error);
  if (folder.empty()) return {};
  const std::string parent = ParentFolder(path);
  struct stat st {};
  if (stat(parent.c_str(), &st) != 0) {
    error = std::strerror(errno);
    return {};
  }
  const size_t slash = path.find_last_of('/');
  const std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
  char name[32];
  std::snprintf(name, sizeof name, "/file-%016llx.lock",
                static_cast<unsigned long long>(LockKey(st, leaf)));
  return folder + name;
}

ScopedFileLock::ScopedFileLock(const std::string& path, std::chrono::milliseconds wait) {
  const std::string lockPath = LockFilePath(path, reason_);
  if (!lockPath.empty()) Take(lockPath, wait);
}

ScopedFileLock::ScopedFileLock(const LockName& name, std::chrono::milliseconds wait) {
  const std::string folder = UserRuntimeFolder(reason_);
  if (!folder.empty()) Take(folder + "/" + name.name + ".lock", wait);
}

void ScopedFileLock::Take(const std::string& lockPath, std::chrono::milliseconds wait) {
  constexpr std::chrono::milliseconds kRetry(10);
  const long tries = wait / kRetry + 1;
  // A file its holder removed on letting go is opened again at once: it was free.
  constexpr int kMostRemoved = 100;
  for (long n = 0, removed = 0; n < tries && removed < kMostRemoved;) {
    int fd = open(lockPath.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) {
      reason_ = std::strerror(errno);
      return;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      close(fd);
      reason_ = "its lock file is not a regular file";
      return;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      close(fd);
      if (error != EWOULDBLOCK && error != EINTR) {
        reason_ = std::strerror(error);
        return;
      }
      if (++n < tries) std::this_thread::sleep_for(kRetry);
      continue;
    }
    if (StillNamed(fd, lockPath)) {
      fd_ = fd;
      lockPath_ = lockPath;
      reason_.clear();
      return;
    }
    close(fd);
    ++removed;
  }
  busy_ = true;
  reason_ = "another program is changing it";
}

ScopedFileLock::~ScopedFileLock() {
  if (fd_ < 0) return;
  // Removed while held, so that a waiter on this file sees it is gone and starts
  // again; closing lets go of the lock.
  unlink(lockPath_.c_str());
  close(fd_);
}

}  // namespace quorix
