#include "net/owner_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quorix {

std::unique_ptr<OwnerLock> OwnerLock::TryTake(const std::string& path, std::string& error) {
  error.clear();
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    // A link or a folder in its place is named as what it is.
    const char* what = errno == ELOOP    ? " is a link, not a file"
                       : errno == EISDIR ? " is a folder, not a file"
                                         : nullptr;
    error = "the one-owner lock " + path +
            (what ? std::string(what) : std::string(" cannot be opened: ") + std::strerror(errno));
    return nullptr;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK)
      error = "cannot take the one-owner lock " + path + ": " + std::strerror(errno);
    close(fd);
    return nullptr;
  }
  return std::unique_ptr<OwnerLock>(new OwnerLock(fd));
}

OwnerLock::~OwnerLock() {
  close(fd_);
}

}  // namespace quorix
