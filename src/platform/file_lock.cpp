/*
 * Takes an exclusive flock on a hidden companion file by polling until the wait runs out. The
 * constructor does not throw on a failed lock: it leaves fd_ at -1 and a reason, so callers must
 * check held().
 */
#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/file_io.h"

namespace quorix {

std::string LockFilePath(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
  return ParentFolder(path) + "/." + leaf + ".lock";
}

ScopedFileLock::ScopedFileLock(const std::string& path, std::chrono::milliseconds wait) {
  // Read-only is enough for flock, so a lock file another user made can be shared.
  const std::string lockPath = LockFilePath(path);
  // O_NONBLOCK keeps a FIFO of that name from hanging the open; the fstat below then refuses it.
  int fd = open(lockPath.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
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
  constexpr std::chrono::milliseconds kRetry(10);
  // A wait of 25 ms gives 25 / 10 + 1 = 3 tries, with a pause between them; a wait of 0 still
  // tries once.
  const long tries = wait / kRetry + 1;
  for (long n = 0; n < tries; ++n) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      fd_ = fd;
      return;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
      reason_ = std::strerror(errno);
      close(fd);
      return;
    }
    if (n + 1 < tries) std::this_thread::sleep_for(kRetry);
  }
  close(fd);
  reason_ = "another program is changing it";
}

ScopedFileLock::~ScopedFileLock() {
  if (fd_ >= 0) close(fd_);  // closing lets go of the lock
}

}  // namespace quorix
