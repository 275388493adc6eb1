#include "ops/selection_check.h"

#include "devices/device_tables.h"
#include "devices/monitor_ops.h"
#include "platform/message_box.h"
#include "platform/wnd.h"

namespace quorix {

bool RunSelectionCheck(bool storeRowCounts) {
  DeviceSelection& sel = Selection();
  if (storeRowCounts) {
    sel.monitorRows = MonitorRowCount();
    sel.discoveryRows = DiscoveryRowCount();
  }
  CWnd* owner = MainWindowParts().window;
  int kind = ClassifySelection();
  if (kind == 1) {
    MessageBox(owner, "Only one device can be selected", "Error", BoxIcon::Error);
    return false;
  }
  int index = -1;
  if (kind == 3) {
    index = ResolveSelectedDevice(WhichList::Discovery);
  } else if (kind == 4) {
    index = ResolveSelectedDevice(WhichList::Monitor);
  }
  // A row whose switch is not in its table is no selection: acting on whatever
  // record the slot happens to hold would change the wrong switch.
  if (index < 0 || index >= kTableSize) {
    MessageBox(owner, "Please select one device", "Error", BoxIcon::Error);
    return false;
  }
  sel.inMonitorList = kind == 4;
  sel.index = index;
  return true;
}

}  // namespace quorix
