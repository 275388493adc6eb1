// Reading the firmware image. The upload opens the file again for every block, so
// no handle stays open between blocks; each read tells which file it found, so
// a file that changes is seen at the next block.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace quorix {

// Which file a read found: a file replaced under its path is another file, one
// written in place has another modification time. With the length, what an
// upload compares at every block with the file it started on.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t modifiedNs = 0;
  bool operator==(const FileIdentity&) const = default;
};

struct FirmwareBlockRead {
  bool opened = false;    // false: missing, unreadable or not a regular file
  uint64_t fileSize = 0;  // the file's length at this read
  size_t length = 0;      // bytes placed into the caller's buffer
  FileIdentity identity;  // the file this read found
};

// Reads up to out.size() bytes at offset of the file at path.
using FirmwareReader = std::function<FirmwareBlockRead(const std::string& path, uint64_t offset,
                                                       std::span<uint8_t> out)>;

// The reader of files on disk: opens, takes the length and identity, reads and
// closes.
FirmwareBlockRead ReadFirmwareBlock(const std::string& path, uint64_t offset,
                                    std::span<uint8_t> out);

// The whole image as an upload starts on it, so that a file written again with
// the same bytes (another identity) is told from one with other bytes.
struct FirmwareDigest {
  FileIdentity identity;
  uint64_t fileSize = 0;
  uint64_t value = 0;  // 64-bit FNV-1a of every byte
};

// The digest of the file at path, read whole through reader in chunks; nullopt
// unless every chunk found one file of fileSize bytes (missing, another length,
// or changed while it was read).
std::optional<FirmwareDigest> DigestFirmware(const FirmwareReader& reader, const std::string& path,
                                             uint64_t fileSize);

}  // namespace quorix
