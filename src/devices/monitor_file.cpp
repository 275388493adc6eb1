#include "devices/monitor_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>

#include "devices/device_tables.h"
#include "devices/process_state.h"
#include "devices/row_display.h"
#include "platform/file_dialog.h"
#include "platform/file_io.h"
#include "platform/file_lock.h"
#include "platform/message_box.h"
#include "platform/wnd.h"
#include "protocol/bytes.h"
#include "protocol/printable_text.h"
#include "settings/define_ecf.h"

namespace quorix {

static_assert(sizeof(DeviceRecord) == kRecordBytes);

namespace {

// A field read from a file may lack its terminator: cut it inside the field.
template <size_t N>
void Terminate(char (&field)[N]) {
  field[N - 1] = 0;
}

// A record as the file holds it, its texts cut inside their fields.
DeviceRecord ReadRawRecord(ByteReader& reader) {
  DeviceRecord r{};
  reader.bytes(std::span<uint8_t>(reinterpret_cast<uint8_t*>(&r), sizeof r));
  Terminate(r.macText);
  Terminate(r.productName);
  Terminate(r.systemName);
  Terminate(r.location);
  Terminate(r.groupIntervalText);
  Terminate(r.ipText);
  Terminate(r.maskText);
  Terminate(r.gatewayText);
  Terminate(r.password);
  Terminate(r.newPassword);
  return r;
}

// The records a load reads, each unseen and counted as answered; nullopt after
// "Config File Error" when the bytes are not whole records.
std::optional<std::vector<DeviceRecord>> LoadedRecords(std::span<const uint8_t> bytes) {
  std::optional<std::vector<DeviceRecord>> records = MonitorRecordsOf(bytes);
  if (!records) {
    MessageBox(MainWindowParts().window, kConfigFileError, "Error", BoxIcon::Error);
    return std::nullopt;
  }
  for (DeviceRecord& r : *records) {
    r.aliveState = 0;
    r.missedPolls = 0;
    r.answered = 1;
  }
  return records;
}

// Reads at most kMaxMonitorFileBytes. Regular files only: a FIFO or device
// must not block the GUI thread in open or read.
FileBytes ReadMonitorFile(const std::string& path) {
  return ReadFileBounded(path, kMaxMonitorFileBytes, BeyondLimit::Cut);
}

// The GUI thread waits this long at most; other holders keep the lock for one
// read and one write.
constexpr std::chrono::seconds kLockWait(3);

MonitorFileState Known(const FileBytes& file) {
  return {file.status, file.bytes};
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {};
  struct stat sb {};
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

int SayMonitorSaveFail(const std::string& path, const std::string& reason) {
  std::string text = std::string(kMonitorSaveFail) + ": " + PrintableText(path);
  if (!reason.empty()) text += ": " + reason;
  MessageBox(MainWindowParts().window, text, "Error", BoxIcon::Error);
  return -1;
}

// Under the lock no other save of path is under way, so every temporary file of
// one is a dead run's.
bool TakeLock(const std::string& path, std::optional<ScopedFileLock>& lock) {
  lock.emplace(path, kLockWait);
  if (!lock->held()) return false;
  RemoveStaleReplacements(path, std::chrono::seconds(0), std::chrono::system_clock::now());
  return true;
}

int WriteMonitorFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::optional<ScopedFileLock> lock;
  if (!TakeLock(path, lock)) return SayMonitorSaveFail(path, lock->reason());
  if (ReplaceFileAtomically(path, bytes)) return 0;
  return SayMonitorSaveFail(path, "");
}

std::vector<uint8_t> BytesOfFirst(int n) {
  std::vector<uint8_t> out(static_cast<size_t>(n) * kRecordBytes);
  for (int i = 0; i < n; ++i) {
    DeviceRecord r = CopyMonitorRecord(i);
    std::memset(r.password, 0, sizeof r.password);
    std::memcpy(out.data() + static_cast<size_t>(i) * kRecordBytes, &r, sizeof r);
  }
  return out;
}

}  // namespace

std::string MonitorFilePath() {
  return ConfigFolder() + "/monitor.cfg";
}

std::vector<uint8_t> MonitorFileBytes() {
  return BytesOfFirst(MonitorRowCount());
}

int LoadMonitorRecordsAtStart(std::span<const uint8_t> bytes) {
  std::optional<std::vector<DeviceRecord>> records = LoadedRecords(bytes);
  if (!records) {
    MonitorTableLock lock(MonitorTableMutex());
    std::memset(&MonitorTable(), 0, sizeof(DeviceTable));
    return -1;
  }
  const int count = static_cast<int>(records->size());
  for (int i = 0; i < count; ++i) {
    DeviceRecord r = (*records)[i];
    r.notAliveLogged = r.notAliveLogged == kImageNotAlive ? kImageNotAlive : -1;
    {
      MonitorTableLock lock(MonitorTableMutex());
      MonitorTable().slot[i] = r;
    }
    ShowMonitorRow(i);
  }
  return count;
}

int AddMonitorRecords(std::span<const uint8_t> bytes) {
  const std::optional<std::vector<DeviceRecord>> records = LoadedRecords(bytes);
  if (!records) return -1;
  int added = 0;
  for (const DeviceRecord& r : *records) {
    SlotLookup at = FindMonitorRecord(FieldText(r.ipText), LookupMode::ByIp);
    if (at.found) {
      MessageBox(MainWindowParts().window, "Duplicate ip in monitor list", "Warning",
                 BoxIcon::Warning);
      continue;
    }
    at = FindMonitorRecord(FieldText(r.macText), LookupMode::ByMac);
    if (at.found) {
      MessageBox(MainWindowParts().window, "Duplicate device in monitor list", "Warning",
                 BoxIcon::Warning);
      continue;
    }
    if (MonitorRowCount() >= kTableSize || at.slot >= kTableSize) {
      MessageBox(MainWindowParts().window, "out of 256 device in monitor list", "Error",
                 BoxIcon::Error);
      continue;
    }
    {
      MonitorTableLock lock(MonitorTableMutex());
      MonitorTable().slot[at.slot] = r;
    }
    ShowMonitorRow(at.slot);
    ++added;
  }
  return added;
}

void LoadMonitorFileAtStart() {
  const std::string path = MonitorFilePath();
  FileBytes file = ReadMonitorFile(path);
  MonitorFileAsKnown() = Known(file);
  if (file.status == ReadStatus::Unreadable) {
    // Said at once: the next "Monitor save" would replace what the file holds.
    MessageBox(MainWindowParts().window,
               "Cannot read " + path + ": " + file.reason + "\n" + kMonitorListStartsEmpty, "Error",
               BoxIcon::Error);
    return;
  }
  if (file.status != ReadStatus::Ok) return;  // no file yet: an empty Monitor List, no message
  LoadMonitorRecordsAtStart(file.bytes);
}

int SaveMonitorFile() {
  const std::string path = MonitorFilePath();
  const std::vector<uint8_t> bytes = MonitorFileBytes();
  // Each round after the first follows a "save over it" answer; a file that keeps
  // changing under the question is asked about again, a few times at most.
  for (int round = 0; round < 4; ++round) {
    MonitorFileState now;
    {
      std::optional<ScopedFileLock> lock;
      if (!TakeLock(path, lock)) return SayMonitorSaveFail(path, lock->reason());
      now = Known(ReadMonitorFile(path));
      // A file gone since is no one's work lost.
      if (now == MonitorFileAsKnown() || now.status == ReadStatus::Missing) {
        if (!ReplaceFileAtomically(path, bytes)) return SayMonitorSaveFail(path, "");
        MonitorFileAsKnown() = {ReadStatus::Ok, bytes};
        return 0;
      }
    }
    // Asked without the lock held: a command line must not wait on the user.
    if (MessageBox(MainWindowParts().window, PrintableText(path) + "\n" + kMonitorFileChanged,
                   "Warning", BoxIcon::Warning, BoxButtons::OkCancel) != kIdOk) {
      return 1;
    }
    MonitorFileAsKnown() = std::move(now);
  }
  return SayMonitorSaveFail(path, "it keeps changing");
}

int SaveMonitorFileAs() {
  int n = MonitorRowCount();  // taken before the dialog's own event loop runs
  FileDialogRequest request;
  request.kind = FileDialogKind::Save;
  request.filter = kMonitorFileFilter;
  request.initialName = "*.cfg";
  request.defaultExtension = "Default.cfg";
  request.confirmOverwrite = true;
  // A save dialog that accepted only existing files could never make a new one.
  request.mustExist = false;
  std::optional<std::string> path = RunFileDialog(request);
  if (!path) return 1;
  const std::vector<uint8_t> bytes = BytesOfFirst(n);
  if (WriteMonitorFile(*path, bytes) != 0) return -1;
  // Saved as monitor.cfg itself: the next "Monitor save" has nothing to ask.
  if (SameFile(*path, MonitorFilePath())) MonitorFileAsKnown() = {ReadStatus::Ok, bytes};
  return 0;
}

void LoadMonitorFile() {
  FileDialogRequest request;
  request.kind = FileDialogKind::Open;
  request.filter = kMonitorFileFilter;
  request.initialName = "monitor.cfg";
  request.defaultExtension = "*.cfg";
  request.confirmOverwrite = true;
  request.mustExist = true;
  std::optional<std::string> path = RunFileDialog(request);
  if (!path) return;
  FileBytes file = ReadMonitorFile(*path);
  if (file.status != ReadStatus::Ok) return;  // cannot be read: nothing added, no message
  AddMonitorRecords(file.bytes);
}

bool MonitorListDiffersFromFile() {
  const int n = MonitorRowCount();
  const std::optional<std::vector<DeviceRecord>> file = ReadMonitorRecords(MonitorFilePath());
  if (!file) return n > 0;
  if (static_cast<int>(file->size()) != n) return true;
  for (int i = 0; i < n; ++i)
    if ((*file)[i].ipAddress != CopyMonitorRecord(i).ipAddress) return true;
  return false;
}

std::optional<std::vector<DeviceRecord>> ReadMonitorRecords(const std::string& path) {
  FileBytes file = ReadMonitorFile(path);
  if (file.status != ReadStatus::Ok) return std::nullopt;
  return MonitorRecordsOf(file.bytes);
}

std::optional<std::vector<DeviceRecord>> MonitorRecordsOf(std::span<const uint8_t> bytes) {
  if (bytes.size() > kMaxMonitorFileBytes) bytes = bytes.first(kMaxMonitorFileBytes);
  if (bytes.size() % kRecordBytes != 0) return std::nullopt;
  ByteReader reader(bytes);
  std::vector<DeviceRecord> records;
  for (size_t i = 0; i < bytes.size() / kRecordBytes; ++i) records.push_back(ReadRawRecord(reader));
  return records;
}

MonitorListReading ReadMonitorList(const std::string& path) {
  MonitorListReading out;
  FileBytes file = ReadFileBounded(path, kMaxMonitorFileBytes, BeyondLimit::Refuse);
  switch (file.status) {
    case ReadStatus::Missing:
      out.reason = std::strerror(ENOENT);
      return out;
    case ReadStatus::Unreadable:
      out.status = MonitorListStatus::Refused;
      out.reason = std::move(file.reason);
      return out;
    case ReadStatus::TooLarge:
      out.status = MonitorListStatus::Refused;
      out.reason = "longer than 256 records";
      return out;
    case ReadStatus::Ok:
      break;
  }
  std::optional<std::vector<DeviceRecord>> records = MonitorRecordsOf(file.bytes);
  if (!records) {
    out.status = MonitorListStatus::Refused;
    out.reason = std::string(kConfigFileError) + ": not whole records of 292 bytes";
    return out;
  }
  out.records = std::move(*records);
  out.status = MonitorListStatus::Ok;
  return out;
}

std::vector<uint8_t> MonitorFileBytesOf(std::span<const DeviceRecord> records) {
  if (records.size() > static_cast<size_t>(kTableSize)) records = records.first(kTableSize);
  std::vector<uint8_t> out(records.size() * kRecordBytes);
  for (size_t i = 0; i < records.size(); ++i) {
    DeviceRecord r = records[i];
    std::memset(r.password, 0, sizeof r.password);
    std::memcpy(out.data() + i * kRecordBytes, &r, sizeof r);
  }
  return out;
}

}  // namespace quorix
