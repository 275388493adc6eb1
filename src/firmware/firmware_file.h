// Reading the firmware image. The upload opens the file again for every block, so
// no handle stays open between blocks and a file that changes is seen by the next
// block read.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace quorix {

struct FirmwareBlockRead {
  bool opened = false;    // false: missing, unreadable or not a regular file
  uint64_t fileSize = 0;  // the file's length at this read
  size_t length = 0;      // bytes placed into the caller's buffer
};

// Reads up to out.size() bytes at offset of the file at path.
using FirmwareReader = std::function<FirmwareBlockRead(const std::string& path, uint64_t offset,
                                                       std::span<uint8_t> out)>;

// The reader of files on disk: opens, takes the length, reads and closes.
FirmwareBlockRead ReadFirmwareBlock(const std::string& path, uint64_t offset,
                                    std::span<uint8_t> out);

// The reader of files on disk for one upload. It still opens and closes the file
// for every block, but takes the file's length again only when a read does not
// show it unchanged: a read that fails, comes back short, or reaches past the
// length seen last (one system call less per block).
class FirmwareFileReader {
 public:
  FirmwareBlockRead operator()(const std::string& path, uint64_t offset, std::span<uint8_t> out);

 private:
  std::string path_;  // the file whose length is known; empty when none
  uint64_t size_ = 0;
};

}  // namespace quorix
