#include "net/owner_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "protocol/printable_text.h"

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
  // What a former holder wrote is no longer true; Describe writes it anew, and
  // a lock whose text is stale only names the owner wrongly.
  (void)!ftruncate(fd, 0);
  return std::unique_ptr<OwnerLock>(new OwnerLock(fd));
}

void OwnerLock::Describe(uint32_t pid, const std::string& name) {
  const std::string text = std::to_string(pid) + " " + name + "\n";
  if (ftruncate(fd_, 0) != 0 || pwrite(fd_, text.data(), text.size(), 0) < 0) {
    // Only the naming of a silent owner is lost.
  }
}

OwnerLock::~OwnerLock() {
  close(fd_);
}

std::optional<LockHolder> ReadLockHolder(const std::string& path) {
  std::array<char, 160> buffer{};
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  const ssize_t got = pread(fd, buffer.data(), buffer.size() - 1, 0);
  close(fd);
  if (got <= 0) return std::nullopt;
  const std::string text(buffer.data(), static_cast<size_t>(got));
  const size_t space = text.find(' ');
  const size_t end = text.find('\n');
  if (space == 0 || space > 10 || end == std::string::npos || end < space) return std::nullopt;
  LockHolder holder;
  for (size_t i = 0; i < space; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    holder.pid = holder.pid * 10 + static_cast<uint32_t>(text[i] - '0');
  }
  if (holder.pid == 0 || access(("/proc/" + std::to_string(holder.pid)).c_str(), F_OK) != 0)
    return std::nullopt;  // gone
  holder.name = PrintableText(text.substr(space + 1, end - space - 1));
  return holder;
}

bool ProcessStopped(uint32_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::stringstream s;
  s << stat.rdbuf();
  const std::string line = s.str();
  // The state follows the name, which is in parentheses and may hold any byte.
  const size_t paren = line.rfind(')');
  return paren != std::string::npos && paren + 2 < line.size() &&
         (line[paren + 2] == 'T' || line[paren + 2] == 't');
}

std::string DescribeOwner(const std::string& name, uint32_t pid) {
  return PrintableText(name) + ", pid " + std::to_string(pid) +
         (ProcessStopped(pid) ? ", stopped" : "");
}

}  // namespace quorix
