// Resource tables of the main window (dialog 102, menu 132) and the About box.
#pragma once

#include <vector>

#include "platform/dialog_template.h"

namespace quorix {

inline constexpr int kMainDialogResource = 102;
inline constexpr int kMainMenuResource = 132;
inline constexpr const char* kMainWindowTitle = "Quorix Management Utility";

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
};

// The About box.
inline constexpr int kAboutDialogResource = 100;
inline constexpr int kIdAboutVersion = 1115;
inline constexpr int kIdAboutNotice = 1117;
inline constexpr const char* kAboutVersionText = "Quorix Management Utility Version 1.17";
inline constexpr const char* kAboutNoticeText = "Copyright (C) Quorix developers";

const DialogTemplate& MainWindowTemplate();
const std::vector<MenuItemTemplate>& MainMenuTemplate();
const DialogTemplate& AboutBoxTemplate();

}  // namespace quorix
