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

// The reader of files on disk.
FirmwareBlockRead ReadFirmwareBlock(const std::string& path, uint64_t offset,
                                    std::span<uint8_t> out);

}  // namespace quorix
