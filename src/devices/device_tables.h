// The two device tables and the main-window parts that device operations work on.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string_view>

#include "devices/process_state.h"
#include "protocol/device_record.h"
#include "res/main_window.h"

namespace quorix {

class CDialog;
class CReportCtrl;

inline constexpr int kTableSize = 256;

struct DeviceTable {
  DeviceRecord slot[kTableSize];
};

// What the main window lends to the operations of the lists and dialogs. Set by
// the main window's initialisation; tests set it to their own fixtures.
struct WindowParts {
  CDialog* window = nullptr;
  CReportCtrl* discoveryList = nullptr;
  CReportCtrl* monitorList = nullptr;
};

// The switch a device operation is aimed at.
struct DeviceSelection {
  bool inMonitorList = false;
  int index = 0;
  // Row counts stored by "Configure settings" for the duplicate-address check.
  int monitorRows = 0;
  int discoveryRows = 0;
};

// The record DeviceSelection names.
DeviceRecord& SelectedRecord();

// --- Lookups over the packed tables (slots 0..n-1, n from the list's row count) ---

enum class LookupMode { ByIp, ByMac };

struct SlotLookup {
  int slot = 0;  // the match, or n (where a new record would go)
  bool found = false;
};

// Row counts of the two lists, capped at the table size (0 while no list is lent).
int MonitorRowCount();
// How many of the first `rows` slots (kept within the table) hold this address.
int CountAddress(const DeviceTable& table, int rows, uint32_t ipAddress);
int DiscoveryRowCount();

// By IP compares ipText, by MAC macText (monitor slots with an empty macText are
// skipped; discovery slots are not), as exact byte strings.
SlotLookup FindMonitorRecord(std::string_view key, LookupMode mode);
SlotLookup FindDiscoveryRecord(std::string_view key, LookupMode mode);
// The first Discovery List row whose column 0 begins with the 12 characters of
// mac; -1 when none.
int FindDiscoveryRow(std::string_view mac);

// --- Sharing the monitor table with the poll worker ---
// The poll worker walks the monitor table on its own thread. The GUI thread holds
// this lock (MonitorTableMutex) whenever it writes monitor records (copies, moves, zeroing, field
// writes) or reads whole records (file save); the worker holds it while it visits
// one slot. The liveness counters are also touched with atomic operations, so the
// GUI thread's own counter updates need no lock. Never hold it across a message
// box: a nested event loop may need it.
using MonitorTableLock = std::lock_guard<std::mutex>;

// A whole monitor record, copied under the lock (for request copies and saves).
DeviceRecord CopyMonitorRecord(int slot);
// A whole copy of the record DeviceSelection names; a monitor record is copied
// under the lock, since the poll worker updates its counters meanwhile.
DeviceRecord CopySelectedRecord();

// Atomic views of the liveness counters of a record.
inline std::atomic_ref<uint32_t> AnsweredRef(DeviceRecord& r) {
  return std::atomic_ref<uint32_t>(r.answered);
}
inline std::atomic_ref<uint32_t> MissedPollsRef(DeviceRecord& r) {
  return std::atomic_ref<uint32_t>(r.missedPolls);
}

// Zeroes both tables (start-up).
void ClearDeviceTables();

}  // namespace quorix
