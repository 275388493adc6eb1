/*
 * Holds the main window as data: one template for its controls, resizing and keys, and one tree
 * for its menu. Buttons, keys and menu items are tied to their actions only by the ids they carry.
 * Both structures are built on first use and then shared as constants.
 */
#include "res/main_window.h"

namespace quorix {
namespace {

using K = ControlKind;

// Positions are those of the window at its base size of 468 by 351; the anchors say how each
// control takes part in any growth beyond it.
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
  t.resizable = true;
  // The lists share the extra height and take the extra width; each button keeps
  // its place relative to its list, the Device Setting row spreads with the width.
  const Anchor upperList{0, 0, 100, 50}, lowerList{0, 50, 100, 50}, upperRight{100, 50},
      between{50, 50}, lowerRight{100, 100}, bottomRow{0, 100, 100, 0};
  // Anchors are percentages of the extra space, for x, y, width and height. With 100 more in width
  // and 60 in height, the upper list grows by 100 and 30, the lower one moves down 30 and grows
  // the same, and Exit moves by 100 and 60. The Device Setting buttons move right by 0, 25, 50, 75
  // and 100, so their gaps grow evenly. A list and its group box share an anchor, or the frame
  // would drift off the list.
  t.controls = {
      {kNoId, K::GroupBox, "Discovery List", {15, 3, 438, 128}, 0, 0, 0, upperList},
      {kIdDiscoveryList, K::ListView, "", {26, 15, 418, 103}, kStyleBorder, 0, 0, upperList},
      {kIdDiscoverButton, K::PushButton, "Discover", {370, 118, 73, 12}, 0, 0, 0, upperRight},
      {kIdAddToMonitorButton,
       K::PushButton,
       "Add to Monitor List",
       {179, 136, 72, 12},
       0,
       0,
       0,
       between},
      {kNoId, K::Icon, "", {256, 136, 8, 9}, 0, 0, kIconArrow, between},
      {kNoId, K::GroupBox, "Monitor List", {15, 147, 438, 132}, 0, 0, 0, lowerList},
      {kIdMonitorList, K::ListView, "", {26, 159, 418, 107}, kStyleBorder, 0, 0, lowerList},
      {kIdAddItemButton, K::PushButton, "Add item", {283, 266, 72, 12}, 0, 0, 0, lowerRight},
      {kIdDeleteItemButton, K::PushButton, "Delete item", {367, 266, 73, 12}, 0, 0, 0, lowerRight},
      {kNoId, K::GroupBox, "Device Setting", {15, 285, 438, 36}, 0, 0, 0, bottomRow},
      {kIdConfigureButton,
       K::PushButton,
       "Configure settings",
       {26, 299, 72, 12},
       0,
       0,
       0,
       {0, 100}},
      {kIdChangePasswordButton,
       K::PushButton,
       "Change password",
       {110, 299, 72, 12},
       0,
       0,
       0,
       {25, 100}},
      {kIdUpgradeButton, K::PushButton, "Upgrade firmware", {199, 299, 72, 12}, 0, 0, 0, {50, 100}},
      {kIdAccessWebButton, K::PushButton, "Access web", {284, 299, 72, 12}, 0, 0, 0, {75, 100}},
      {kIdDhcpRefreshButton,
       K::PushButton,
       "DHCP Refresh",
       {368, 299, 73, 12},
       kStyleDisabled,
       0,
       0,
       lowerRight},
      {kIdExitButton, K::PushButton, "Exit", {367, 327, 72, 12}, 0, 0, 0, lowerRight},
      // Ours: how many switches each list holds, and whether Discover had an
      // interface to send from; left of "Exit", the window keeps its size.
      {kIdStatusLine, K::Label, "", {15, 329, 340, 9}, 0, 0, 0, bottomRow},
  };
  // F5 and Delete carry the ids of their buttons, so key and button mean the same command. The
  // copy and find commands have no menu item and are bound to keys here; the keys of menu items
  // stand in the menu itself. A new key must be in neither place yet.
  t.accelerators = {
      {"F5", kIdDiscoverButton},
      {"Delete", kIdDeleteItemButton},
      {"Ctrl+C", kCmdCopyRows},
      {"Ctrl+F", kCmdFindInList},
  };
  return t;
}

// Menu 132, with the File menu's "Export list as CSV...", Help's "Documentation",
// access letters and the keys shown beside their items.
std::vector<MenuItemTemplate> BuildMainMenu() {
  // An entry with id 0 only opens its submenu; the others carry a command. Access letters must
  // differ within one menu and occur in the item's text: "1 min" takes 'm' because "15 secs"
  // already has '1'.
  return {
      {0,
       "File",
       {{kCmdMonitorSave, "Monitor save", {}, false, 's', "Ctrl+S"},
        {kCmdMonitorSaveAs, "Monitor save as", {}, false, 'a', "Ctrl+Shift+S"},
        {kCmdMonitorLoad, "Monitor load", {}, false, 'l', "Ctrl+O"},
        {kCmdExportCsv, "Export list as CSV...", {}, false, 'E'},
        {kCmdExit, "Exit", {}, false, 'x', "Ctrl+Q"}},
       false,
       'F'},
      {0,
       "View",
       {{kCmdViewLog, "View log", {}, false, 'V', "Ctrl+L"},
        {kCmdClearLog, "Clear log", {}, false, 'C'},
        {kCmdOpenDataFolder, "Open data folder", {}, false, 'O'}},
       false,
       'V'},
      {0,
       "Option",
       {{0,
         "Refresh time",
         {{kCmdRefresh15, "15 secs", {}, false, '1'},
          {kCmdRefresh30, "30 secs", {}, false, '3'},
          {kCmdRefresh60, "1 min", {}, false, 'm'},
          {kCmdRefresh120, "2 mins", {}, false, '2'},
          {kCmdRefresh300, "5 mins", {}, false, '5'}},
         false,
         'R'},
        {kCmdGroupInterval, "Group Interval", {}, false, 'G'}},
       false,
       'O'},
      {0,
       "Help",
       {{kCmdHelp, "Documentation", {}, false, 'D', "F1"}, {kCmdAbout, "About", {}, false, 'A'}},
       true,
       'H'},
  };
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

}  // namespace quorix
