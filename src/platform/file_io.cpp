#include "platform/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

namespace quorix {
namespace {

bool WriteAll(int fd, std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

constexpr const char* kTempSuffix = ".tmp";
constexpr size_t kTempSuffixLength = 4;
constexpr size_t kUniqueLength = 6;  // mkostemps' letters and digits

// The temporary name of a replacement of leaf: "." + leaf + "." + six letters or
// digits + ".tmp". The leading dot and the fixed suffix keep it apart from any
// name a user gives a copy (monitor.cfg.backup, monitor.cfg.old).
bool IsReplacementOf(const std::string& name, const std::string& leaf) {
  const std::string head = "." + leaf + ".";
  if (name.size() != head.size() + kUniqueLength + kTempSuffixLength ||
      name.compare(0, head.size(), head) != 0 ||
      name.compare(name.size() - kTempSuffixLength, kTempSuffixLength, kTempSuffix) != 0) {
    return false;
  }
  for (size_t i = head.size(); i < head.size() + kUniqueLength; ++i) {
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  }
  return true;
}

// The signals that end a program by default are held from the temporary file's
// creation to its rename or removal, so that Ctrl+C or a kill (SIGKILL aside)
// leaves no temporary file: one that came meanwhile acts once the save is done.
// This thread's mask only: in a program of several threads another may take it,
// and the next start removes what is left.
class EndSignalsHeld {
 public:
  EndSignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) sigaddset(&held, signal);
    pthread_sigmask(SIG_BLOCK, &held, &previous_);
  }
  ~EndSignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  EndSignalsHeld(const EndSignalsHeld&) = delete;
  EndSignalsHeld& operator=(const EndSignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

std::string LeafOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

FileBytes ReadFileBounded(const std::string& path, size_t maxBytes, BeyondLimit beyond) {
  FileBytes result;
  auto unreadable = [&](std::string reason) {
    result.status = ReadStatus::Unreadable;
    result.reason = std::move(reason);
    return result;
  };
  // O_NONBLOCK keeps a FIFO from hanging the open; it is refused below anyway.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return result;  // Missing
    return unreadable(std::strerror(errno));
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const bool folder = S_ISDIR(st.st_mode);
    close(fd);
    return unreadable(folder ? std::strerror(EISDIR) : "not a regular file");
  }
  // Read one byte past the limit instead of trusting st_size: the file may grow.
  std::vector<uint8_t> bytes(maxBytes + 1);
  size_t got = 0;
  while (got < bytes.size()) {
    ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      close(fd);
      return unreadable(std::strerror(error));
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  if (got > maxBytes) {
    if (beyond == BeyondLimit::Refuse) {
      result.status = ReadStatus::TooLarge;
      return result;
    }
    got = maxBytes;
  }
  bytes.resize(got);
  result.status = ReadStatus::Ok;
  result.bytes = std::move(bytes);
  return result;
}

int OpenRegularForAppend(const std::string& path) {
  // O_NONBLOCK: a FIFO must not hang the open; it is refused below anyway.
  int fd =
      open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
  if (fd < 0) return -1;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    errno = EINVAL;
    return -1;
  }
  return fd;
}

std::string ParentFolder(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool ReplaceFileAtomically(const std::string& path, std::span<const uint8_t> bytes) {
  std::string folder = ParentFolder(path);
  std::string temp = folder + "/." + LeafOf(path) + ".XXXXXX" + kTempSuffix;
  {
    const EndSignalsHeld held;
    // Created exclusively, so a name planted in the folder is never written through.
    int fd = mkostemps(temp.data(), static_cast<int>(kTempSuffixLength), O_CLOEXEC);
    if (fd < 0) return false;
    // Keep the old file's permissions; a new file, or one that replaces a link or
    // anything else that is not a regular file, gets the usual ones.
    struct stat old {};
    mode_t mode =
        lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode) ? (old.st_mode & 07777) : 0644;
    bool ok = fchmod(fd, mode) == 0 && WriteAll(fd, bytes) && fsync(fd) == 0;
    ok = (close(fd) == 0) && ok;
    if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
      unlink(temp.c_str());
      return false;
    }
  }
  // Make the rename itself durable; a failure here leaves a complete file either way.
  int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return true;
}

int RemoveStaleReplacements(const std::string& path, std::chrono::seconds minAge,
                            std::chrono::system_clock::time_point now) {
  const std::string folder = ParentFolder(path);
  const std::string leaf = LeafOf(path);
  DIR* dir = opendir(folder.c_str());
  if (!dir) return 0;
  const std::time_t latest = std::chrono::system_clock::to_time_t(now - minAge);
  const uid_t self = geteuid();
  int removed = 0;
  // A folder of any size is walked once; the bound only guards a looping listing.
  for (long n = 0; n < 1'000'000; ++n) {
    const dirent* entry = readdir(dir);
    if (!entry) break;
    const std::string name = entry->d_name;
    if (!IsReplacementOf(name, leaf)) continue;
    struct stat st {};
    if (fstatat(dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != self || st.st_mtime > latest) continue;
    if (unlinkat(dirfd(dir), name.c_str(), 0) == 0) ++removed;
  }
  closedir(dir);
  return removed;
}

void IgnoreFileSizeSignal() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, nullptr);
}

}  // namespace quorix
