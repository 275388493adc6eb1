/*
 * Finds, copies and clears records in the two fixed tables. The tables hold no count of their own:
 * the lists' row counts say how many slots are in use, so the lookups scan that far and no
 * further. Copies of monitor records go through CopyMonitorRecord, which takes the lock.
 */
#include "devices/device_tables.h"

#include <cstring>

#include "protocol/bytes.h"
#include "ui/report_ctrl.h"

namespace quorix {

namespace {

// A stale or unresolved index must never reach past the table.
int SelectedSlot() {
  int i = Selection().index;
  return i < 0 ? 0 : (i >= kTableSize ? kTableSize - 1 : i);
}

}  // namespace

// Hands out a reference into the live table without taking the lock, so a caller that writes a
// monitor record through it must hold the lock itself.
DeviceRecord& SelectedRecord() {
  int i = SelectedSlot();
  return Selection().inMonitorList ? MonitorTable().slot[i] : DiscoveryTable().slot[i];
}

DeviceRecord CopySelectedRecord() {
  if (!Selection().inMonitorList) return SelectedRecord();
  return CopyMonitorRecord(SelectedSlot());
}

// A slot outside the table gives an all-zero record, not an error.
DeviceRecord CopyMonitorRecord(int slot) {
  DeviceRecord copy{};
  if (slot < 0 || slot >= kTableSize) return copy;
  MonitorTableLock lock(MonitorTableMutex());
  std::memcpy(&copy, &MonitorTable().slot[slot], sizeof copy);
  return copy;
}

namespace {

int CappedCount(const CReportCtrl* list) {
  if (list == nullptr) return 0;
  int n = list->GetItemCount();
  return n < 0 ? 0 : (n > kTableSize ? kTableSize : n);
}

// The first match wins. A miss returns n, which equals kTableSize when the table is full, so check
// it before using it as a slot.
SlotLookup Find(const DeviceTable& table, int n, std::string_view key, LookupMode mode,
                bool skipEmptyMac) {
  for (int i = 0; i < n; ++i) {
    const DeviceRecord& r = table.slot[i];
    if (mode == LookupMode::ByIp) {
      if (FieldText(r.ipText) == key) return {i, true};
    } else {
      std::string_view mac = FieldText(r.macText);
      // A hand-added monitor record has no MAC yet; without this skip an empty key would match it.
      if (skipEmptyMac && mac.empty()) continue;
      if (mac == key) return {i, true};
    }
  }
  return {n, false};
}

}  // namespace

int MonitorRowCount() {
  return CappedCount(MainWindowParts().monitorList);
}
int DiscoveryRowCount() {
  return CappedCount(MainWindowParts().discoveryList);
}

SlotLookup FindMonitorRecord(std::string_view key, LookupMode mode) {
  return Find(MonitorTable(), MonitorRowCount(), key, mode, true);
}

SlotLookup FindDiscoveryRecord(std::string_view key, LookupMode mode) {
  return Find(DiscoveryTable(), DiscoveryRowCount(), key, mode, false);
}

int FindDiscoveryRow(std::string_view mac) {
  CReportCtrl* list = MainWindowParts().discoveryList;
  if (list == nullptr) return -1;
  // strncmp(text, mac, 12): a shorter text or key ends the comparison at its end.
  std::string_view want = mac.substr(0, mac.size() < 12 ? mac.size() : 12);
  for (int row = 0; row < list->GetItemCount(); ++row) {
    const auto& texts = list->Row(row).texts;
    std::string_view text = texts.empty() ? std::string_view{} : std::string_view(texts[0]);
    std::string_view head = text.substr(0, text.size() < 12 ? text.size() : 12);
    // A full 12-character key matches by prefix, so longer cell text still counts. A key of 6
    // characters matches only a cell with exactly those 6.
    if (want.size() == 12 ? head == want : text == want) return row;
  }
  return -1;
}

void ClearDeviceTables() {
  // The mutex is not recursive: a caller already holding it must not come here.
  MonitorTableLock lock(MonitorTableMutex());
  std::memset(&DiscoveryTable(), 0, sizeof(DeviceTable));
  std::memset(&MonitorTable(), 0, sizeof(DeviceTable));
}

int CountAddress(const DeviceTable& table, int rows, uint32_t ipAddress) {
  int n = rows < 0 ? 0 : (rows > kTableSize ? kTableSize : rows);
  int count = 0;
  for (int i = 0; i < n; ++i)
    if (table.slot[i].ipAddress == ipAddress) ++count;
  return count;
}

}  // namespace quorix
