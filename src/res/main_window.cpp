#include "res/main_window.h"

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
      {1000, K::ListView, "", {26, 15, 418, 103}, kStyleBorder},
      {1001, K::PushButton, "Discover", {370, 118, 73, 12}},
      {1002, K::PushButton, "Add to Monitor List", {179, 136, 72, 12}},
      {kNoId, K::Icon, "", {256, 136, 8, 9}, 0, 0, kIconArrow},
      {kNoId, K::GroupBox, "Monitor List", {15, 147, 438, 132}},
      {1003, K::ListView, "", {26, 159, 418, 107}, kStyleBorder},
      {1005, K::PushButton, "Add item", {283, 266, 72, 12}},
      {1004, K::PushButton, "Delete item", {367, 266, 73, 12}},
      {kNoId, K::GroupBox, "Device Setting", {15, 285, 438, 36}},
      {1009, K::PushButton, "Configure settings", {26, 299, 72, 12}},
      {1008, K::PushButton, "Change password", {110, 299, 72, 12}},
      {1042, K::PushButton, "Upgrade firmware", {199, 299, 72, 12}},
      {1015, K::PushButton, "Access web", {284, 299, 72, 12}},
      {1131, K::PushButton, "DHCP Refresh", {368, 299, 73, 12}, kStyleDisabled},
      {1053, K::PushButton, "Exit", {367, 327, 72, 12}},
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
      {0, "View", {{kCmdViewLog, "View log"}, {kCmdClearLog, "Clear log"}}},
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
