/*
 * Carries out the user's actions on the two switch lists and keeps rows and tables in step. A
 * selected row is mapped to its record through the key text in its cells, the MAC for the
 * Discovery List and the IP for the Monitor List, because row order need not match slot order.
 * Removing records ends with closing the gaps, so the used slots run from 0 and a row count can
 * serve as the next free slot. Writes made here to the monitor table hold the mutex shared with
 * the poll worker.
 */
#include "devices/monitor_ops.h"

#include <cstring>
#include <vector>

#include "address/address_rules.h"
#include "devices/add_remote_ip_dialog.h"
#include "devices/device_tables.h"
#include "devices/row_display.h"
#include "platform/launcher.h"
#include "platform/message_box.h"
#include "platform/wnd.h"
#include "protocol/bytes.h"
#include "protocol/mgmt.h"
#include "ui/report_ctrl.h"

namespace quorix {

namespace {

constexpr const char* kOutOf256 = "out of 256 device in monitor list";

void ErrorBox(const char* text, const char* caption = "Error") {
  MessageBox(MainWindowParts().window, text, caption, BoxIcon::Error);
}

std::string CellText(const CReportCtrl* list, int row, int column) {
  return list == nullptr ? std::string() : list->GetItemText(row, column);
}

// The checks of moving discovery slot d: the monitor slot it would take, or -1
// after the refusal's message.
int MonitorSlotFor(int d, int discoveryRows) {
  const DeviceRecord& D = DiscoveryTable().slot[d];
  SlotLookup m = FindMonitorRecord(FieldText(D.ipText), LookupMode::ByIp);
  // The switch itself is among the counted discovery records, so a count of 2 means another
  // discovered switch has the same address; neither is moved while both are there.
  if (m.found || CountAddress(DiscoveryTable(), discoveryRows, D.ipAddress) >= 2) {
    ErrorBox("Duplicate ip ", "Add fail");
    return -1;
  }
  // After a failed lookup, slot is the place a new record would take; kTableSize or more means
  // that the table is full.
  if (m.slot >= kTableSize) {
    ErrorBox(kOutOf256);
    return -1;
  }
  return m.slot;
}

// Copies discovery slot d into monitor slot m as a new, icon-less row and takes
// the switch's row out of the Discovery List.
void MoveToMonitor(int d, int m) {
  DeviceRecord& D = DiscoveryTable().slot[d];
  {
    MonitorTableLock lock(MonitorTableMutex());
    DeviceRecord& target = MonitorTable().slot[m];
    std::memcpy(&target, &D, sizeof target);
    // The copied liveness marks are reset, so the switch starts in the Monitor List as unseen and
    // not yet logged as not alive.
    target.notAliveLogged = -1;
    target.aliveState = 0;
  }
  ShowMonitorRow(m);
  // Needs the MAC still in D, so a caller may clear or overwrite the discovery slot only after
  // this call.
  int row = FindDiscoveryRow(FieldText(D.macText));
  if (row >= 0) MainWindowParts().discoveryList->DeleteItem(row, false);
}

// Keeps, in order, the records among slots 0..n-1 that keep() accepts, and zeroes
// every slot after them.
template <typename Keep>
void PackTable(DeviceTable& t, int n, Keep keep) {
  // With n = 4 and slot 1 rejected, slot 2 is copied to 1 and slot 3 to 2; out ends at 3 and the
  // slots from 3 on are zeroed. out never passes i, so no record is overwritten before it has been
  // examined.
  int out = 0;
  for (int i = 0; i < n; ++i) {
    if (!keep(t.slot[i])) continue;
    if (out != i) std::memcpy(&t.slot[out], &t.slot[i], sizeof(DeviceRecord));
    ++out;
  }
  for (int i = out; i < kTableSize; ++i) std::memset(&t.slot[i], 0, sizeof(DeviceRecord));
}

// Keeps, in order, the monitor records whose ipAddress is not 0.
void PackMonitorTable() {
  // Takes the lock itself, so callers must have released theirs before calling.
  MonitorTableLock lock(MonitorTableMutex());
  PackTable(MonitorTable(), kTableSize, [](const DeviceRecord& r) { return r.ipAddress != 0; });
}

// The browser is started without waiting for it, so an opener that finds no
// browser is told later, with the address the user can open by hand.
bool OpenWebPage(const DeviceRecord& r) {
  std::string address = WebAddressFor(std::string(FieldText(r.ipText)));
  if (address.empty()) return false;
  // The callback keeps its own copy of address because it may run after this function has
  // returned. The true below therefore means only that opening was requested.
  OpenDocument(address, [address] {
    MessageBox(MainWindowParts().window, WebPageFailText(address), "Error", BoxIcon::Error);
  });
  return true;
}

// "Access web" on the one selected Monitor List switch; storeSelection for the
// button only.
void AccessSelectedWeb(bool storeSelection) {
  CReportCtrl* monitor = MainWindowParts().monitorList;
  int selected = monitor == nullptr ? 0 : monitor->GetSelectedCount();
  if (selected >= 2) return ErrorBox("Only one device can be selected");
  if (selected == 0) return ErrorBox("Please select one device in the monitor list");
  SlotLookup at =
      FindMonitorRecord(CellText(monitor, monitor->FirstSelected(), kMonIp), LookupMode::ByIp);
  if (!at.found) return ErrorBox("Browser web fail");
  // Stored before the loader mode check, so the selection changes even when the page is then
  // refused.
  if (storeSelection) Selection().index = at.slot;
  const DeviceRecord& r = MonitorTable().slot[at.slot];
  if (r.loaderMode == kLoaderMode)
    return ErrorBox("Agent is in loader mode,it needs firmware upgrade");
  if (!OpenWebPage(r)) ErrorBox("Browser web fail");
}

}  // namespace

std::string WebPageFailText(const std::string& address) {
  return "Browser web fail\nNo program could open " + address +
         " (xdg-open, from xdg-utils, and a web browser are needed).";
}

std::string WebAddressFor(const std::string& ipText) {
  uint32_t address = 0;
  // Accepts only text that DottedText would write for the same address, so no other spelling the
  // parser may take ends up in the web address.
  if (!ParseDotted(ipText, address) || DottedText(address) != ipText) return {};
  // No page to open at "this network", a broadcast, a group or loopback.
  if (!IsUsableHostAddress(address)) return {};
  return "http://" + ipText + "/";
}

void AddToMonitorList() {
  CReportCtrl* discovery = MainWindowParts().discoveryList;
  if (discovery == nullptr || discovery->GetSelectedCount() == 0) return;
  // Slots are collected before the first move, since each move deletes a discovery row and would
  // shift the row numbers still to be read.
  std::vector<int> slots;
  for (int row : discovery->SelectedRows()) {
    SlotLookup d = FindDiscoveryRecord(CellText(discovery, row, kDisMac), LookupMode::ByMac);
    if (d.found) slots.push_back(d.slot);
  }
  // Taken once, before rows disappear, so the duplicate checks and the final packing cover the
  // same slots.
  const int n = DiscoveryRowCount();
  for (int d : slots) {
    int m = MonitorSlotFor(d, n);
    if (m < 0) continue;
    MoveToMonitor(d, m);
    // An empty MAC marks the slot for the packing below, and its address no longer counts as a
    // duplicate. Nothing shifts until the loop ends, so the remaining entries of slots stay valid.
    std::memset(&DiscoveryTable().slot[d], 0, sizeof(DeviceRecord));
  }
  // Pack the discovery table over the moved switches' slots.
  PackTable(DiscoveryTable(), n, [](const DeviceRecord& r) { return r.macText[0] != 0; });
}

int AddDiscoveredOnDoubleClick() {
  CReportCtrl* discovery = MainWindowParts().discoveryList;
  if (discovery == nullptr || discovery->GetSelectedCount() != 1) return 0;
  SlotLookup d = FindDiscoveryRecord(CellText(discovery, discovery->FirstSelected(), kDisMac),
                                     LookupMode::ByMac);
  if (!d.found) return 0;
  int m = MonitorSlotFor(d.slot, DiscoveryRowCount());
  if (m < 0) return 0;
  MoveToMonitor(d.slot, m);
  DeviceTable& t = DiscoveryTable();
  // Closes the single gap: for slot 3, slot 4 is copied to 3, 5 to 4 and so on, which also
  // overwrites the moved record. Only the last slot then needs zeroing.
  for (int i = d.slot; i + 1 < kTableSize; ++i) {
    std::memcpy(&t.slot[i], &t.slot[i + 1], sizeof(DeviceRecord));
  }
  std::memset(&t.slot[kTableSize - 1], 0, sizeof(DeviceRecord));
  return 0;
}

void AddItemByAddress() {
  // c is the row count and also the slot the dialog's new record is read from.
  int c = MonitorRowCount();
  if (c >= kTableSize) return ErrorBox(kOutOf256);
  Add_remoteIP dialog(c);
  if (dialog.DoModal() != kIdOkButton) return;
  // A view into slot c itself, so it must not be used once that slot is cleared below.
  std::string_view ip = FieldText(MonitorTable().slot[c].ipText);
  if (FindMonitorRecord(ip, LookupMode::ByIp).found ||
      FindDiscoveryRecord(ip, LookupMode::ByIp).found) {
    {
      MonitorTableLock lock(MonitorTableMutex());
      std::memset(&MonitorTable().slot[c], 0, sizeof(DeviceRecord));
    }
    PackMonitorTable();
    return ErrorBox("Duplicate IP in monitor list or discovery list");
  }
  ShowMonitorRow(c);
}

void DeleteMonitorItems() {
  CReportCtrl* monitor = MainWindowParts().monitorList;
  if (monitor == nullptr || monitor->GetSelectedCount() == 0) return;
  std::vector<int> rows = monitor->SelectedRows();
  if (MessageBox(MainWindowParts().window, "Are you sure to delete this item ?", "Warning",
                 BoxIcon::Warning, BoxButtons::OkCancel) != kIdOk) {
    return;
  }
  // Records are cleared while the list still has all its rows, because the cell text is the key to
  // each one.
  for (int row : rows) {
    SlotLookup at = FindMonitorRecord(CellText(monitor, row, kMonIp), LookupMode::ByIp);
    if (!at.found) continue;
    // Held for one record at a time, so it is free again when PackMonitorTable() locks.
    MonitorTableLock lock(MonitorTableMutex());
    std::memset(&MonitorTable().slot[at.slot], 0, sizeof(DeviceRecord));
  }
  PackMonitorTable();
  // Rows ascending: each deletion moves the later ones up by one.
  for (size_t k = 0; k < rows.size(); ++k)
    monitor->DeleteItem(rows[k] - static_cast<int>(k), false);
}

void AccessWeb() {
  CReportCtrl* discovery = MainWindowParts().discoveryList;
  // A Discovery List selection refuses the action even when a Monitor List row is selected too.
  if (discovery != nullptr && discovery->GetSelectedCount() > 0) {
    return ErrorBox("Only the devices in the monitor list can entry the web");
  }
  AccessSelectedWeb(true);
}

int AccessWebOnDoubleClick() {
  AccessSelectedWeb(false);
  return 0;
}

int ClassifySelection() {
  int d = MainWindowParts().discoveryList ? MainWindowParts().discoveryList->GetSelectedCount() : 0;
  int m = MainWindowParts().monitorList ? MainWindowParts().monitorList->GetSelectedCount() : 0;
  // The order of the tests decides mixed cases: one row in each list gives 3, two rows in either
  // give 1, so 4 means one monitor row and no discovery row.
  if (d > 1 || m > 1) return 1;
  if (d == 0 && m == 0) return 2;
  if (d > 0) return 3;
  return 4;
}

int ResolveSelectedDevice(WhichList which) {
  if (which == WhichList::Discovery) {
    CReportCtrl* list = MainWindowParts().discoveryList;
    if (list == nullptr || list->FirstSelected() < 0) return -1;
    SlotLookup at =
        FindDiscoveryRecord(CellText(list, list->FirstSelected(), kDisMac), LookupMode::ByMac);
    return at.found ? at.slot : -1;
  }
  CReportCtrl* list = MainWindowParts().monitorList;
  if (list == nullptr || list->FirstSelected() < 0) return -1;
  int row = list->FirstSelected();
  SlotLookup at = FindMonitorRecord(CellText(list, row, kMonIp), LookupMode::ByIp);
  // A selected row whose key text matches no record also gives -1.
  if (!at.found) return -1;
  const DeviceRecord& r = MonitorTable().slot[at.slot];
  // Painting is a side effect only; the slot is returned either way.
  if (r.versionMajor == 2 && r.versionRevision == 6) PaintRowRed(*list, row, kMonIp);
  return at.slot;
}

}  // namespace quorix
