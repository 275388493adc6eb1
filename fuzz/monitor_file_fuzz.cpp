// Feeds arbitrary bytes to both Monitor List file readers (start-up and "Monitor
// load") and checks the list and table stay within 256 and that a save never
// carries a password.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "devices/device_tables.h"
#include "devices/monitor_file.h"
#include "platform/wnd.h"
#include "settings/settings.h"
#include "ui/report_ctrl.h"

namespace {

using namespace quorix;

struct World {
  CDialog window{DialogTemplate{}};
  CReportCtrl discovery, monitor;
  World() {
    for (int c = 0; c < 10; ++c) discovery.InsertColumn(c, "c", kFormatLeft, 100);
    for (int c = 0; c < 11; ++c) monitor.InsertColumn(c, "c", kFormatLeft, 100);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World world;
  CurrentSettings().multicast_interface_on_off = 1;
  MainWindowParts() = {&world.window, &world.discovery, &world.monitor};
  world.monitor.DeleteAllItems();
  ClearDeviceTables();
  std::span<const uint8_t> bytes(data, size);
  LoadMonitorRecordsAtStart(bytes);
  AddMonitorRecords(bytes);
  if (world.monitor.GetItemCount() > kTableSize) std::abort();
  auto saved = MonitorFileBytes();
  if (saved.size() != static_cast<size_t>(MonitorRowCount()) * kRecordBytes) std::abort();
  for (size_t rec = 0; rec < saved.size(); rec += kRecordBytes) {
    for (size_t b = 179; b < 200; ++b) {
      if (saved[rec + b] != 0) std::abort();
    }
  }
  return 0;
}
