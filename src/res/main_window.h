// The main window (dialog 102, menu 132): the ids of its controls and menu
// items, its icons, its template and its menu.
#pragma once

#include <vector>

#include "platform/dialog_template.h"

namespace quorix {

inline constexpr int kMainDialogResource = 102;
inline constexpr int kMainMenuResource = 132;
inline constexpr const char* kMainWindowTitle = "Quorix Management Utility";

// Its controls.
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
  // Beyond dialog 102: the status line under the lists.
  kIdStatusLine = 1201,
};

// Icon resources.
inline constexpr int kIconArrow = 129;
inline constexpr int kIconOther = 130;
inline constexpr int kIconApplication = 183;

// Menu 132.
enum MainMenuId : int {
  kCmdMonitorSave = 32771,
  kCmdMonitorLoad = 32773,
  kCmdExit = 32774,
  kCmdMonitorSaveAs = 32775,
  kCmdViewLog = 32776,
  kCmdRefresh15 = 32778,
  kCmdRefresh30 = 32779,
  kCmdRefresh60 = 32780,
  kCmdRefresh120 = 32781,
  kCmdRefresh300 = 32782,
  kCmdAbout = 32783,
  kCmdClearLog = 32791,
  kCmdGroupInterval = 32793,
  // Beyond menu 132: where the user's files are; File > "Export list as CSV...",
  // and the commands of the keys Ctrl+C (copy the selected rows) and Ctrl+F
  // (filter a list).
  kCmdOpenDataFolder = 32801,
  kCmdExportCsv = 32802,
  kCmdCopyRows = 32803,
  kCmdFindInList = 32804,
  // Help > "Documentation" (F1).
  kCmdHelp = 32805,
};

const DialogTemplate& MainWindowTemplate();
const std::vector<MenuItemTemplate>& MainMenuTemplate();

}  // namespace quorix
