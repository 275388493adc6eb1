#include "res/main_window.h"

#include "devices/device_tables.h"

namespace quorix {
namespace {

using K = ControlKind;

DialogTemplate BuildMainWindow() {
  DialogTemplate t;
  t.id = kMainDialogResource;
  t.title = kMainWindowTitle;
  t.fontFace = "Arial";
  t.fontPoints = 8;
  t.cx = 468;
  t.cy = 351;
  t.keys = KeyRule::ToFocusedControl;
  t.minimizeBox = true;
  t.controls = {
      {kNoId, K::GroupBox, "Discovery List", {15, 3, 438, 128}},
      {kIdDiscoveryList, K::ListView, "", {26, 15, 418, 103}, kStyleBorder},
      {kIdDiscoverButton, K::PushButton, "Discover", {370, 118, 73, 12}},
      {kIdAddToMonitorButton, K::PushButton, "Add to Monitor List", {179, 136, 72, 12}},
      {kNoId, K::Icon, "", {256, 136, 8, 9}, 0, 0, kIconArrow},
      {kNoId, K::GroupBox, "Monitor List", {15, 147, 438, 132}},
      {kIdMonitorList, K::ListView, "", {26, 159, 418, 107}, kStyleBorder},
      {kIdAddItemButton, K::PushButton, "Add item", {283, 266, 72, 12}},
      {kIdDeleteItemButton, K::PushButton, "Delete item", {367, 266, 73, 12}},
      {kNoId, K::GroupBox, "Device Setting", {15, 285, 438, 36}},
      {kIdConfigureButton, K::PushButton, "Configure settings", {26, 299, 72, 12}},
      {kIdChangePasswordButton, K::PushButton, "Change password", {110, 299, 72, 12}},
      {kIdUpgradeButton, K::PushButton, "Upgrade firmware", {199, 299, 72, 12}},
      {kIdAccessWebButton, K::PushButton, "Access web", {284, 299, 72, 12}},
      {kIdDhcpRefreshButton, K::PushButton, "DHCP Refresh", {368, 299, 73, 12}, kStyleDisabled},
      {kIdExitButton, K::PushButton, "Exit", {367, 327, 72, 12}},
  };
  return t;
}

std::vector<MenuItemTemplate> BuildMainMenu() {
  return {
      {0,
       "File",
       {{kCmdMonitorSave, "Monitor save"},
        {kCmdMonitorSaveAs, "Monitor save as"},
        {kCmdMonitorLoad, "Monitor load"},
        {kCmdExit, "Exit"}}},
      {0,
       "View",
       {{kCmdViewLog, "View log"},
        {kCmdClearLog, "Clear log"},
        {kCmdOpenDataFolder, "Open data folder"}}},
      {0,
       "Option",
       {{0,
         "Refresh time",
         {{kCmdRefresh15, "15 secs"},
          {kCmdRefresh30, "30 secs"},
          {kCmdRefresh60, "1 min"},
          {kCmdRefresh120, "2 mins"},
          {kCmdRefresh300, "5 mins"}}},
        {kCmdGroupInterval, "Group Interval"}}},
      {0, "Help", {{kCmdAbout, "About"}}, true},
  };
}

DialogTemplate BuildAboutBox() {
  DialogTemplate t;
  t.id = kAboutDialogResource;
  t.title = "About";
  t.fontFace = "MS Sans Serif";
  t.fontPoints = 8;
  t.cx = 310;
  t.cy = 69;
  t.controls = {
      {kNoId, K::Icon, "", {11, 17, 20, 20}, 0, 0, kIconApplication},
      {kIdAboutVersion, K::Label, "Quorix Management Utility", {40, 10, 260, 8}},
      {kIdAboutNotice, K::Label, "", {40, 25, 260, 8}},
      {kIdOkButton, K::DefPushButton, "OK", {253, 48, 50, 14}},
  };
  return t;
}

}  // namespace

const DialogTemplate& MainWindowTemplate() {
  static const DialogTemplate t = BuildMainWindow();
  return t;
}

const std::vector<MenuItemTemplate>& MainMenuTemplate() {
  static const std::vector<MenuItemTemplate> m = BuildMainMenu();
  return m;
}

const DialogTemplate& AboutBoxTemplate() {
  static const DialogTemplate t = BuildAboutBox();
  return t;
}

}  // namespace quorix
