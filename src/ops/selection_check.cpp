#include "ops/selection_check.h"

#include "devices/device_tables.h"
#include "ops/selection_links.h"
#include "platform/message_box.h"
#include "platform/wnd.h"

namespace quorix {

bool RunSelectionCheck(bool storeRowCounts) {
  DeviceSelection& sel = Selection();
  if (storeRowCounts) {
    sel.monitorRows = MonitorRowCount();
    sel.discoveryRows = DiscoveryRowCount();
  }
  CWnd* owner = MainParts().window;
  switch (ClassifySelection()) {
    case 1:
      MessageBox(owner, "Only one device can be selected", "Error", BoxIcon::Error);
      return false;
    case 2:
      MessageBox(owner, "Please select one device", "Error", BoxIcon::Error);
      return false;
    case 3:
      sel.inMonitorList = false;
      sel.index = ResolveSelectedDevice(false);
      return true;
    default:
      sel.inMonitorList = true;
      sel.index = ResolveSelectedDevice(true);
      return true;
  }
}

}  // namespace quorix
