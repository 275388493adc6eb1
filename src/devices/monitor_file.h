// The Monitor List file: monitor records, 292 bytes each, byte for byte, with no
// header; at most 256 records are read. The password is never written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "protocol/device_record.h"

namespace quorix {

inline constexpr size_t kRecordBytes = 292;
inline constexpr size_t kMaxMonitorFileBytes = 256 * kRecordBytes;  // 74752

inline constexpr const char* kMonitorFileFilter = "config File (*.cfg)|*.cfg||";
inline constexpr const char* kConfigFileError = "Config File Error";
// Our own text for a save that failed; the old file is kept.
inline constexpr const char* kMonitorSaveFail = "Monitor save fail";
// Our own words after "Cannot read <path>: <reason>" for a monitor.cfg that is
// there but cannot be read at start.
inline constexpr const char* kMonitorListStartsEmpty = "The Monitor List starts empty.";

// What monitor.cfg held when this window last read or wrote it
// (MonitorFileAsKnown): a save over anything else would drop what another
// program, a quorix-cli add, put there since.
struct MonitorFileState {
  ReadStatus status = ReadStatus::Missing;
  std::vector<uint8_t> bytes;
  bool operator==(const MonitorFileState&) const = default;
};

// ConfigFolder() + "/monitor.cfg".
std::string MonitorFilePath();

// The bytes a save writes: monitor slots 0..n-1 (n the Monitor List's row count)
// with their password fields zeroed.
std::vector<uint8_t> MonitorFileBytes();

// Our own words after the path when monitor.cfg changed since this window read or
// wrote it (OK saves over it, Cancel keeps it).
inline constexpr const char* kMonitorFileChanged =
    "Another program changed this file since the Monitor List was read from it.\n"
    "Save the Monitor List over it? Cancel keeps the file; \"Monitor load\" adds its "
    "switches to the list.";

// Start-up: fills the Monitor List from monitor.cfg (no message when missing; a
// box with the path and the reason when it is there but cannot be read), and
// remembers what the file held.
void LoadMonitorFileAtStart();
// Menu "Monitor save": replaces monitor.cfg under its lock. When the file no
// longer holds what this window last read or wrote there, asks first. 0 when
// saved, 1 when the user kept the file, -1 after saying it failed.
int SaveMonitorFile();

// Menu "Monitor save as": asks for a file, then saves there. 0, 1 when cancelled,
// -1 after saying it failed.
int SaveMonitorFileAs();
// Menu "Monitor load": asks for a file and adds its switches.
void LoadMonitorFile();

// Whether the next start would show other switches than the Monitor List has
// now: monitor.cfg holds other addresses, or none while the list has some.
bool MonitorListDiffersFromFile();

// The readers over a file's bytes (at most the first 74752 are used). At start-up
// the records replace the Monitor List; otherwise they are added with the
// duplicate and capacity checks. Returns the number of switches shown, or -1 for
// "Config File Error".
int LoadMonitorRecordsAtStart(std::span<const uint8_t> bytes);
int AddMonitorRecords(std::span<const uint8_t> bytes);

// Without the window's tables, for the command line: the file at path read as
// records (nullopt when it cannot be opened or is not whole records), and the
// bytes a save of records writes (passwords zeroed). At most 256 records.
std::optional<std::vector<DeviceRecord>> ReadMonitorRecords(const std::string& path);
// The same reading of a file's bytes (nullopt when not whole records).
std::optional<std::vector<DeviceRecord>> MonitorRecordsOf(std::span<const uint8_t> bytes);

// The file at path as a face that watches it reads it (serve): its records, or
// why it is no Monitor List. Unlike the readers above, a file longer than 256
// records is refused, not cut: no save writes one (a file grown to gigabytes of
// zeros is not a list of no switches). At most one byte past the limit is read.
enum class MonitorListStatus { Ok, Missing, Refused };
struct MonitorListReading {
  MonitorListStatus status = MonitorListStatus::Missing;
  std::vector<DeviceRecord> records;
  std::string reason;  // when not Ok
};
MonitorListReading ReadMonitorList(const std::string& path);
std::vector<uint8_t> MonitorFileBytesOf(std::span<const DeviceRecord> records);

}  // namespace quorix
