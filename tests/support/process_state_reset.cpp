/*
 * Assigns starting values through accessors that expose the process-wide objects themselves, so
 * tests sharing one process do not inherit each other's state. State added to any of these layers
 * needs a line here as well.
 */
#include "support/process_state_reset.h"

#include "devices/device_tables.h"
#include "devices/monitor_file.h"
#include "devices/process_state.h"
#include "firmware/firmware_upgrade.h"
#include "firmware/process_state.h"
#include "firmware/transfer_state.h"
#include "firmware/upgrade_target.h"
#include "ops/process_state.h"
#include "platform/process_state.h"
#include "protocol/device_record.h"
#include "protocol/pending_request.h"
#include "protocol/process_state.h"
#include "settings/process_state.h"
#include "settings/settings.h"

namespace quorix::test {

void ResetProcessState() {
  ClearQueuedBoxes();
  ClearPending();
  UpgradedDeviceSeen().store(0);
  ResetSetSequence();

  Settings& s = CurrentSettings();
  s.protocolId = 0;
  s.basePort = 0;
  s.multicastGroup.clear();
  s.multicast_interface_on_off = 0;
  s.multicast_timer_flag = 0;
  s.multicast_timer = 0;
  // Stored through the atomic's own call, like the upgraded-device mark above, unlike the plain
  // fields around it.
  s.refresh_time.store(0);

  ClearDeviceTables();
  MainWindowParts() = WindowParts{};
  // Replacing the whole object also resets members added to the type later.
  Selection() = DeviceSelection{};
  SortAscending() = true;
  MonitorFileAsKnown() = MonitorFileState{};

  ConfigurationRequest() = DeviceRecord{};
  PasswordRequest() = DeviceRecord{};
  DhcpRequest() = DeviceRecord{};

  FirmwareDialogs().clear();
  TftpSession() = nullptr;
  UseTransferThread(false);
  FirmwarePathKept().clear();
}

}  // namespace quorix::test
