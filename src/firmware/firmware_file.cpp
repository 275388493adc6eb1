#include "firmware/firmware_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace quorix {

FirmwareBlockRead ReadFirmwareBlock(const std::string& path, uint64_t offset,
                                    std::span<uint8_t> out) {
  FirmwareBlockRead result;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return result;
  struct stat st {};
  // A folder opens for reading on Linux; it is no firmware file.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return result;
  }
  result.opened = true;
  result.fileSize = static_cast<uint64_t>(st.st_size);
  size_t done = 0;
  while (done < out.size()) {
    ssize_t n =
        ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  result.length = done;
  return result;
}

}  // namespace quorix
