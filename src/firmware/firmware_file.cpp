#include "firmware/firmware_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace quorix {
namespace {

// Non-blocking: opening a pipe put where the image was must not hang the upload.
int OpenImage(const std::string& path) {
  return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
}

// The file's length and identity when it is a regular file (a folder opens for
// reading on Linux; it is no firmware file).
bool RegularFile(int fd, FirmwareBlockRead& result) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  result.fileSize = static_cast<uint64_t>(st.st_size);
  result.identity.device = static_cast<uint64_t>(st.st_dev);
  result.identity.inode = static_cast<uint64_t>(st.st_ino);
  result.identity.modifiedNs =
      static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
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
  if (!RegularFile(fd, result)) {
    ::close(fd);
    return FirmwareBlockRead{};
  }
  result.opened = true;
  ReadAt(fd, offset, out, result.length);
  ::close(fd);
  return result;
}

std::optional<FirmwareDigest> DigestFirmware(const FirmwareReader& reader, const std::string& path,
                                             uint64_t fileSize) {
  // FNV-1a: no key and no adversary here, only an accidental change to notice.
  constexpr uint64_t kOffsetBasis = 14695981039346656037ull;
  constexpr uint64_t kPrime = 1099511628211ull;
  std::vector<uint8_t> chunk(64 * 1024);
  FirmwareDigest digest;
  digest.fileSize = fileSize;
  digest.value = kOffsetBasis;
  uint64_t offset = 0;
  do {
    const auto want = static_cast<size_t>(std::min<uint64_t>(chunk.size(), fileSize - offset));
    const FirmwareBlockRead read = reader(path, offset, std::span(chunk).first(want));
    if (!read.opened || read.fileSize != fileSize || read.length != want) return std::nullopt;
    if (offset == 0) {
      digest.identity = read.identity;
    } else if (read.identity != digest.identity) {
      return std::nullopt;
    }
    for (size_t i = 0; i < want; ++i) digest.value = (digest.value ^ chunk[i]) * kPrime;
    offset += want;
  } while (offset < fileSize);
  return digest;
}

}  // namespace quorix
