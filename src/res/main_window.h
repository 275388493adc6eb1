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
  kIdMenuMonitorSave = 32771,
  kIdMenuMonitorLoad = 32773,
  kIdMenuExit = 32774,
  kIdMenuMonitorSaveAs = 32775,
  kIdMenuViewLog = 32776,
  kIdMenuRefresh15 = 32778,
  kIdMenuRefresh30 = 32779,
  kIdMenuRefresh60 = 32780,
  kIdMenuRefresh120 = 32781,
  kIdMenuRefresh300 = 32782,
  kIdMenuAbout = 32783,
  kIdMenuClearLog = 32791,
  kIdMenuGroupInterval = 32793,
};

// The About box.
inline constexpr int kAboutDialogResource = 100;
inline constexpr int kIdAboutVersion = 1115;
inline constexpr int kIdAboutNotice = 1117;
inline constexpr const char* kAboutVersionText = "Quorix Management Utility Version 1.17";
inline constexpr const char* kAboutNoticeText =
    "Free software for managing Quorix switches on your own networks.";

const DialogTemplate& MainWindowTemplate();
const std::vector<MenuItemTemplate>& MainMenuTemplate();
const DialogTemplate& AboutBoxTemplate();

}  // namespace quorix
