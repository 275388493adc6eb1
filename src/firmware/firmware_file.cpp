#include "firmware/firmware_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace quorix {
namespace {

// Non-blocking: opening a pipe put where the image was must not hang the upload.
int OpenImage(const std::string& path) {
  return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
}

// The file's length when it is a regular file (a folder opens for reading on
// Linux; it is no firmware file).
bool RegularFileSize(int fd, uint64_t& size) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  size = static_cast<uint64_t>(st.st_size);
  return true;
}

// Reads up to out.size() bytes at offset; false when a read failed.
bool ReadAt(int fd, uint64_t offset, std::span<uint8_t> out, size_t& done) {
  done = 0;
  while (done < out.size()) {
    ssize_t n =
        ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

FirmwareBlockRead ReadFirmwareBlock(const std::string& path, uint64_t offset,
                                    std::span<uint8_t> out) {
  FirmwareBlockRead result;
  int fd = OpenImage(path);
  if (fd < 0) return result;
  if (!RegularFileSize(fd, result.fileSize)) {
    ::close(fd);
    return result;
  }
  result.opened = true;
  ReadAt(fd, offset, out, result.length);
  ::close(fd);
  return result;
}

FirmwareBlockRead FirmwareFileReader::operator()(const std::string& path, uint64_t offset,
                                                 std::span<uint8_t> out) {
  if (out.empty() || path_.empty() || path != path_) {
    FirmwareBlockRead result = ReadFirmwareBlock(path, offset, out);
    path_ = result.opened ? path : std::string();
    size_ = result.fileSize;
    return result;
  }
  FirmwareBlockRead result;
  int fd = OpenImage(path);
  if (fd < 0) {
    path_.clear();
    return result;
  }
  const bool read = ReadAt(fd, offset, out, result.length);
  // A full block within the length seen last shows no change of the length; a
  // change shows at the block where the file now ends or passes its old end.
  if (!read || result.length < out.size() || offset + result.length > size_) {
    if (!RegularFileSize(fd, size_)) {
      ::close(fd);
      path_.clear();
      return FirmwareBlockRead{};
    }
  }
  ::close(fd);
  result.opened = true;
  result.fileSize = size_;
  return result;
}

}  // namespace quorix
