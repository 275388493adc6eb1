#include <chrono>
#include <cstring>
#include <iostream>
#include <optional>

#include "cli/cli_common.h"
#include "cli/commands.h"
#include "cli/device_columns.h"
#include "cli/exit_status.h"
#include "cli/monitor_list_load.h"
#include "cli/subnet_edges.h"
#include "devices/device_tables.h"
#include "devices/monitor_file.h"
#include "ops/validation.h"
#include "platform/file_io.h"
#include "platform/file_lock.h"
#include "protocol/bytes.h"
#include "protocol/mgmt.h"

namespace quorix::cli {

namespace {

constexpr const char* kUsage =
    "usage: quorix-cli monitor-file show FILE [--format table|wide|json|csv]\n"
    "       quorix-cli monitor-file export FILE [--format json|csv]   (default json)\n"
    "       quorix-cli monitor-file add FILE IP...\n"
    "       quorix-cli monitor-file remove FILE IP|MAC...\n"
    "The Monitor List file of the window (292-byte records), read and written byte\n"
    "for byte; add and remove replace the file whole, under a lock that the window\n"
    "and other quorix-cli runs on the same file take too (in\n"
    "$XDG_RUNTIME_DIR/quorix). show's table fits the terminal as discover's does.\n";

constexpr OptionSet kOptions = {.format = true};

// Other holders keep the lock for one read and one write.
constexpr std::chrono::seconds kLockWait(10);

int Usage(const std::string& error) {
  return UsageError(error);
}

// A file that does not exist yet is an empty list for add. Says why otherwise.
bool Load(const std::string& path, bool mayBeMissing, std::vector<DeviceRecord>& records) {
  if (mayBeMissing && ReadFileBounded(path, kMaxMonitorFileBytes).status == ReadStatus::Missing) {
    records.clear();
    return true;
  }
  MonitorListLoad read = LoadMonitorList(path);
  if (!read.records) {
    PrintError(read.error);
    return false;
  }
  records = std::move(*read.records);
  return true;
}

int Save(const std::string& path, const std::vector<DeviceRecord>& records) {
  if (ReplaceFileAtomically(path, MonitorFileBytesOf(records))) return kExitOk;
  PrintError(std::string(kMonitorSaveFail) + ": " + path);
  return kExitFailed;
}

// Takes the file's lock for a read-modify-write. Under it no other save of the
// file is under way, so every temporary file of one is a dead run's.
bool LockForChange(const std::string& path, std::optional<ScopedFileLock>& lock) {
  // The lock lives in the caller's optional and so outlasts this function. Were it a local here,
  // it would be released before the caller had read the file.
  lock.emplace(path, kLockWait);
  if (!lock->held()) {
    PrintError(std::string(kMonitorSaveFail) + ": " + path + ": " + lock->reason());
    return false;
  }
  // An age of zero spares no leftover, however new, which is right only while the lock is held. Do
  // not move this above the check.
  RemoveStaleReplacements(path, std::chrono::seconds(0), std::chrono::system_clock::now());
  return true;
}

// The address is stored both as text and as a number, and the two must agree. Fields not set here
// stay zero, the MAC text among them, so a new entry is removed by its IP.
DeviceRecord HandAdded(uint32_t address) {
  DeviceRecord r{};
  CopyField(r.ipText, DottedText(address));
  r.ipAddress = address;
  r.signature = kHandAddedSignature;
  r.aliveState = 0;
  r.notAliveLogged = -1;
  return r;
}

}  // namespace

int RunMonitorFile(int argc, char** argv) {
  ParsedArgs args = ParseArgs(argc, argv, {}, kOptions);
  if (args.help) {
    std::cout << kUsage << CommonOptionsHelp(kOptions);
    return kExitOk;
  }
  bool formatGiven = false;
  for (auto& [id, value] : args.options) formatGiven |= id == kOptFormat;
  CommonValues common;
  if (!args.error.empty() || !TakeCommonValues(args, common)) return Usage(args.error);
  if (args.positionals.size() < 2) return Usage("monitor-file needs an action and a FILE");
  const std::string action = args.positionals[0];
  const std::string path = args.positionals[1];
  std::vector<std::string> items(args.positionals.begin() + 2, args.positionals.end());

  std::vector<DeviceRecord> records;
  if (action == "show" || action == "export") {
    if (!items.empty()) return Usage(action + " takes only FILE");
    OutputOptions output = common.output;
    if (action == "export" && !formatGiven) output.format = Format::Json;
    if (action == "export" && output.format == Format::Table)
      return Usage("export writes json or csv");
    if (std::string e = FieldsError(DeviceColumns(), output); !e.empty()) return Usage(e);
    if (!Load(path, false, records)) return kExitUsage;
    Write(std::cout, DeviceTableOf(records), output);
    return kExitOk;
  }
  if (action == "add") {
    if (items.empty()) return Usage("add needs at least one IP address");
    std::optional<ScopedFileLock> lock;
    if (!LockForChange(path, lock)) return kExitFailed;
    if (!Load(path, true, records)) return kExitUsage;
    for (const std::string& item : items) {
      uint32_t address = 0;
      if (!ParseDotted(item, address) || address == 0 || !IsValidHostAddress(address)) {
        PrintError(std::string("Invalid IP address.") + " " + item);
        return kExitUsage;
      }
      if (std::string e = LocalSubnetEdgeError({address}); !e.empty()) {
        PrintError(e);
        return kExitUsage;
      }
      for (const DeviceRecord& r : records) {
        if (FieldText(r.ipText) == DottedText(address)) {
          PrintError("Duplicate IP in monitor list or discovery list: " + item);
          return kExitUsage;
        }
      }
      if (records.size() >= static_cast<size_t>(kTableSize)) {
        PrintError("out of 256 device in monitor list");
        return kExitUsage;
      }
      records.push_back(HandAdded(address));
    }
    return Save(path, records);
  }
  if (action == "remove") {
    if (items.empty()) return Usage("remove needs at least one IP or MAC address");
    std::optional<ScopedFileLock> lock;
    if (!LockForChange(path, lock)) return kExitFailed;
    if (!Load(path, false, records)) return kExitUsage;
    for (const std::string& item : items) {
      auto target = ParseTarget(item);
      if (!target) return Usage("not an IP or MAC address: " + item);
      size_t before = records.size();
      std::erase_if(records, [&](const DeviceRecord& r) {
        if (target->ip) return FieldText(r.ipText) == DottedText(*target->ip);
        return FieldText(r.macText) == target->mac;
      });
      if (records.size() == before) {
        PrintError("not in the file: " + item);
        return kExitUsage;
      }
    }
    return Save(path, records);
  }
  return Usage("unknown action: " + action);
}

}  // namespace quorix::cli
