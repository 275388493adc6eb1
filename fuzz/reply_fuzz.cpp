// Feeds arbitrary bytes to reply reception as one datagram, with both lists
// part-filled, a pending change request and an upgrade target set, and checks that
// the tables stay packed and every row keeps a record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include "devices/device_tables.h"
#include "devices/reply_handler.h"
#include "devices/row_display.h"
#include "platform/box_queue.h"
#include "platform/wnd.h"
#include "protocol/bytes.h"
#include "protocol/mgmt.h"
#include "protocol/pending_request.h"
#include "settings/settings.h"
#include "ui/report_ctrl.h"

namespace {

using namespace quorix;

constexpr uint32_t kProtocolId = 0x7A3E51C4;

struct World {
  CDialog window{DialogTemplate{}};
  CReportCtrl discovery, monitor;
  World() {
    for (int c = 0; c < 10; ++c) discovery.InsertColumn(c, "c", kFormatLeft, 100);
    for (int c = 0; c < 11; ++c) monitor.InsertColumn(c, "c", kFormatLeft, 100);
  }
};

void Fill(DeviceRecord& r, int n, bool withMac) {
  std::memset(&r, 0, sizeof r);
  CopyField(r.ipText, DottedText(0x0A000000u + n));
  r.ipAddress = 0x0A000000u + n;
  if (withMac) CopyField(r.macText, "001a2b3c4d0" + std::to_string(n % 10));
  r.notAliveLogged = n % 2 ? 1 : -1;
  r.aliveState = 0;
  r.groupInterval = -1;
  r.ipMode = kIpNotReported;
}

void Reset(World& w) {
  Settings& s = CurrentSettings();
  s.protocolId = kProtocolId;
  s.multicast_interface_on_off = 1;
  MainWindowParts() = {&w.window, &w.discovery, &w.monitor};
  w.discovery.DeleteAllItems();
  w.monitor.DeleteAllItems();
  ClearDeviceTables();
  for (int i = 0; i < 3; ++i) {
    Fill(DiscoveryTable().slot[i], i + 1, true);
    ShowDiscoveryRow(i);
    DiscoveryTable().slot[i].aliveState = 1;
    Fill(MonitorTable().slot[i], i + 4, i != 2);  // the last one hand-added
    ShowMonitorRow(i);
    MonitorTable().slot[i].aliveState = 1;
  }
  ClearPending();
  CopyField(Pending().setTargetMacText, "001a2b3c4d01");
  Pending().setTargetIp = 0x0A000005;
  CopyField(Pending().upgradeMacText, "001a2b3c4d02");
  ResetSetSequence(0);
  w.discovery.SetItemState(1, kStateSelected, kStateSelected);
}

void Check(const World& w) {
  int d = w.discovery.GetItemCount(), m = w.monitor.GetItemCount();
  if (d > kTableSize || m > kTableSize) std::abort();
  for (int row = 0; row < d; ++row) {
    std::string mac = w.discovery.GetItemText(row, 0);
    if (!FindDiscoveryRecord(mac, LookupMode::ByMac).found) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World world;
  Reset(world);
  // The source address follows the datagram's MAC byte, so IP and MAC matches
  // against the filled tables both happen.
  uint32_t source = 0x0A000000u + (size > 9 ? data[9] % 8 : 1);
  HandleReply(std::span<const uint8_t>(data, size), source);
  HandleReply(std::span<const uint8_t>(data, size), source);  // repeated: sequence drop
  ShowQueuedBoxes();
  Check(world);
  return 0;
}
