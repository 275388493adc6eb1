#include "devices/reply_apply.h"

#include <cstring>
#include <string_view>

#include "address/address_rules.h"
#include "devices/device_tables.h"
#include "devices/liveness_notice.h"
#include "devices/row_display.h"
#include "platform/box_queue.h"
#include "platform/wnd.h"
#include "protocol/bytes.h"
#include "protocol/mgmt.h"
#include "protocol/pending_request.h"
#include "settings/settings.h"
#include "ui/report_ctrl.h"

namespace quorix {

void MergeReplyRecord(DeviceRecord& target, const DeviceRecord& reply) {
  uint16_t keptMode = target.ipMode;
  std::memcpy(&target, &reply, sizeof(DeviceRecord));
  if (reply.ipMode == kIpNotReported && reply.versionRevision >= 2) target.ipMode = keptMode;
}

namespace {

enum class ReplyKind { Success, Error };

struct Target {
  bool monitor = false;
  int slot = 0;
};

void RestoreSelection(CReportCtrl* list, int row) {
  if (list != nullptr && row >= 0 && row < list->GetItemCount()) {
    list->SetItemState(row, kStateSelected, kStateSelected);
  }
}

bool IsSetAnswer(uint16_t command) {
  return command == kReplySetFromDiscovery || command == kReplySetFromMonitor ||
         command == kReplySetLoader;
}

// Whether the reply answers the pending change request. An IP of 0 names no
// request: nothing is pending then, and a switch dropping its address to 0 must
// not confirm a request that was never made.
bool MatchesPending(const DeviceRecord& reply) {
  const PendingRequest& p = Pending();
  std::string_view pendingMac = FieldText(p.setTargetMacText);
  if (!pendingMac.empty() && FieldText(reply.macText) == pendingMac) return true;
  return p.setTargetIp != 0 && reply.ipAddress == p.setTargetIp;
}

void ClearPendingSet() {
  PendingRequest& p = Pending();
  std::memset(p.setTargetMacText, 0, sizeof p.setTargetMacText);
  p.setTargetIp = 0;
}

// Where the reply goes: the monitor slot of its IP or MAC, else its discovery
// slot or the next free one; false when the discovery table is full.
bool FindTarget(DeviceRecord& scratch, Target& out) {
  SlotLookup m = FindMonitorRecord(FieldText(scratch.ipText), LookupMode::ByIp);
  if (m.found) {
    scratch.notAliveLogged = -1;
  } else {
    m = FindMonitorRecord(FieldText(scratch.macText), LookupMode::ByMac);
    if (m.found) scratch.notAliveLogged = MonitorTable().slot[m.slot].notAliveLogged == 1 ? 1 : -1;
  }
  if (m.found) {
    scratch.aliveState = 1;
    out = {true, m.slot};
  } else {
    SlotLookup d = FindDiscoveryRecord(FieldText(scratch.macText), LookupMode::ByMac);
    if (!d.found && d.slot >= kTableSize) {
      QueueBox(MainWindowParts().window, kAddFailFull, "Error", BoxIcon::Error);
      return false;
    }
    scratch.notAliveLogged = -1;
    scratch.aliveState = d.found ? 1 : 0;
    out = {false, d.slot};
  }
  scratch.signature = CurrentSettings().protocolId;
  scratch.answered = 1;
  scratch.missedPolls = 0;
  return true;
}

void KeepAddress(DeviceRecord& reply, const DeviceRecord& record) {
  reply.ipAddress = record.ipAddress;
  std::memcpy(reply.ipText, record.ipText, sizeof reply.ipText);
}

int ApplyReply(ReplyKind kind, DeviceRecord& scratch, uint16_t errorCommand) {
  CReportCtrl* monitorList = MainWindowParts().monitorList;
  CReportCtrl* discoveryList = MainWindowParts().discoveryList;
  int selectedMonitor = monitorList ? monitorList->FirstSelected() : -1;
  int selectedDiscovery = discoveryList ? discoveryList->FirstSelected() : -1;

  Target target;
  if (!FindTarget(scratch, target)) return -1;

  auto store = [&](DeviceRecord& slot) {
    if (kind == ReplyKind::Success) {
      MergeReplyRecord(slot, scratch);
    } else {
      std::memcpy(&slot, &scratch, sizeof(DeviceRecord));
    }
  };
  if (target.monitor) {
    const int wasState = static_cast<int>(MonitorTable().slot[target.slot].aliveState);
    {
      MonitorTableLock lock(MonitorTableMutex());
      DeviceRecord& slot = MonitorTable().slot[target.slot];
      // A switch answering from 0.0.0.0 while it boots (or a forged source) must
      // not take the record's address: the poll walk ends at an address of 0.
      if (!IsUsableHostAddress(scratch.ipAddress)) KeepAddress(scratch, slot);
      store(slot);
    }
    ShowMonitorRow(target.slot);
    const DeviceRecord& now = MonitorTable().slot[target.slot];
    NoteAliveStateChange(now, wasState, static_cast<int>(now.aliveState));
  } else {
    store(DiscoveryTable().slot[target.slot]);
    ShowDiscoveryRow(target.slot);
  }

  // An error reply carries no lastCommand; its own reply code tells whether it
  // answers a change request.
  uint16_t command = kind == ReplyKind::Success ? scratch.lastCommand : errorCommand;
  if (IsSetAnswer(command) && MatchesPending(scratch)) {
    // Cleared before the box, so a repeated answer arriving while it is open
    // confirms nothing.
    ClearPendingSet();
    if (kind == ReplyKind::Success) {
      QueueBox(MainWindowParts().window, kSetSuccessful, "Information", BoxIcon::Information);
    }
  }

  RestoreSelection(MainWindowParts().monitorList, selectedMonitor);
  RestoreSelection(MainWindowParts().discoveryList, selectedDiscovery);
  return 0;
}

}  // namespace

int ApplyDeviceReply(DeviceRecord& scratch) {
  return ApplyReply(ReplyKind::Success, scratch, 0);
}

int ApplyErrorReply(DeviceRecord& scratch, uint16_t command) {
  return ApplyReply(ReplyKind::Error, scratch, command);
}

void ApplyLegacyReply(DeviceRecord& scratch) {
  scratch.signature = CurrentSettings().protocolId;
  scratch.answered = 1;
  scratch.missedPolls = 0;
  scratch.notAliveLogged = -1;
  SlotLookup m = FindMonitorRecord(FieldText(scratch.ipText), LookupMode::ByIp);
  if (m.found) {
    const int wasState = static_cast<int>(MonitorTable().slot[m.slot].aliveState);
    scratch.aliveState = 1;
    {
      MonitorTableLock lock(MonitorTableMutex());
      std::memcpy(&MonitorTable().slot[m.slot], &scratch, sizeof(DeviceRecord));
    }
    ShowMonitorRow(m.slot);
    NoteAliveStateChange(MonitorTable().slot[m.slot], wasState, 1);
    return;
  }
  SlotLookup d = FindDiscoveryRecord(FieldText(scratch.macText), LookupMode::ByMac);
  if (!d.found && d.slot >= kTableSize) {
    QueueBox(MainWindowParts().window, kAddFailFull, "Error", BoxIcon::Error);
    return;
  }
  scratch.aliveState = d.found ? 1 : 0;
  std::memcpy(&DiscoveryTable().slot[d.slot], &scratch, sizeof(DeviceRecord));
  ShowDiscoveryRow(d.slot);
}

}  // namespace quorix
