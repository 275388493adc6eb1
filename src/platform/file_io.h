// Whole-file reads that never trust a file's size, and whole-file replacement
// that never leaves a half-written file behind.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quorix {

enum class ReadStatus {
  Ok,
  Missing,     // no such file (or a folder on its path is missing)
  Unreadable,  // exists but cannot be opened or read, or is not a regular file
  TooLarge,    // longer than the caller's limit
};

struct FileBytes {
  ReadStatus status = ReadStatus::Missing;
  std::vector<uint8_t> bytes;  // empty unless status is Ok
  std::string reason;          // why, when Unreadable: the system's words
};

// What a read does with a file longer than its limit.
enum class BeyondLimit {
  Refuse,  // TooLarge, nothing returned
  Cut,     // Ok with the first maxBytes
};

// Reads at most maxBytes of a regular file; never blocks on a FIFO or device.
FileBytes ReadFileBounded(const std::string& path, size_t maxBytes,
                          BeyondLimit beyond = BeyondLimit::Refuse);

// Writes bytes to a temporary file in path's folder, flushes it to disk and
// renames it over path. False, with path untouched, when any step fails.
// SIGHUP, SIGINT, SIGQUIT and SIGTERM wait on the calling thread until the
// temporary file is renamed or removed.
bool ReplaceFileAtomically(const std::string& path, std::span<const uint8_t> bytes);

// Opens path for reading and appending, creating it (mode 0644) when missing.
// Never follows a symbolic link and refuses anything but a regular file, so a
// name planted in a shared folder cannot redirect the write. -1 on failure.
int OpenRegularForAppend(const std::string& path);

// The temporary files ReplaceFileAtomically(path) leaves when the process is
// killed part-way: ".", path's name, ".", six letters or digits, ".tmp", in
// path's folder. Removes those that are regular files of this user, unchanged
// for at least minAge before now; nothing else. Returns how many were removed.
int RemoveStaleReplacements(const std::string& path, std::chrono::seconds minAge,
                            std::chrono::system_clock::time_point now);

// A write past the file-size limit then fails (EFBIG) like one to a full disk,
// instead of SIGXFSZ ending the process.
void IgnoreFileSizeSignal();

// The folder part of a path ("." when it has none), without a trailing separator.
std::string ParentFolder(const std::string& path);

}  // namespace quorix
