// The two device tables and the main-window parts that device operations work on.
#pragma once

#include "protocol/device_record.h"

namespace quorix {

class CDialog;
class CReportCtrl;

inline constexpr int kTableSize = 256;

// Main-window control ids the device operations refer to.
enum MainControlId : int {
  kIdDiscoveryList = 1000,
  kIdDiscoverButton = 1001,
  kIdAddToMonitorButton = 1002,
  kIdMonitorList = 1003,
  kIdDeleteItemButton = 1004,
  kIdAddItemButton = 1005,
  kIdChangePasswordButton = 1008,
  kIdConfigureButton = 1009,
  kIdAccessWebButton = 1015,
  kIdUpgradeButton = 1042,
  kIdExitButton = 1053,
  kIdDhcpRefreshButton = 1131,
};

struct DeviceTable {
  DeviceRecord slot[kTableSize];
};

DeviceTable& DiscoveryTable();
DeviceTable& MonitorTable();

// What the main window lends to the operations of the lists and dialogs. Set by
// the main window's initialisation; tests set it to their own fixtures.
struct MainWindowParts {
  CDialog* window = nullptr;
  CReportCtrl* discoveryList = nullptr;
  CReportCtrl* monitorList = nullptr;
};
MainWindowParts& MainParts();

// The switch a device operation is aimed at.
struct DeviceSelection {
  bool inMonitorList = false;
  int index = 0;
  // Row counts stored by "Configure settings" for the duplicate-address check.
  int monitorRows = 0;
  int discoveryRows = 0;
};
DeviceSelection& Selection();

// The record DeviceSelection names.
DeviceRecord& SelectedRecord();

}  // namespace quorix
