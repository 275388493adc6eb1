// The main window (CTarnwellDlg): two report lists, the device buttons and menu
// 132. Its initialisation sets every module up in a fixed order; its window
// procedure routes socket events to reply reception.
#pragma once

#include <array>
#include <cstdint>

#include "app/main_services.h"
#include "ops/group_timer.h"
#include "platform/list_ctrl.h"
#include "platform/wnd.h"
#include "settings/window_size.h"
#include "ui/report_ctrl.h"

namespace quorix {

// The group interval dialog restarts the same timer.
inline constexpr int kIgmpTimer = kIgmpReportTimer;
inline constexpr int kStartLivenessPeriodMs = 15000;
inline constexpr const char* kSettingsFailText = "It will cause the application fail\n ";
inline constexpr const char* kSaveMonitorListQuestion = "Save changes to the Monitor List?";

class CTarnwellDlg : public CDialog, public ListOwner {
 public:
  // services: the network layer and worker threads; nullptr runs without them.
  explicit CTarnwellDlg(MainServices* services = nullptr);
  ~CTarnwellDlg() override;

  CReportCtrl& DiscoveryList() { return discovery_; }
  CReportCtrl& MonitorList() { return monitor_; }
  const std::array<uint8_t, 8>& IgmpReportBytes() const { return igmp_; }

  // Enter and Escape go to the focused control; the window takes neither.
  bool PreTranslateKey(int key, bool ctrl) override;

  // ListOwner
  void OnItemChanging(int listId, int row) override;
  void OnListClick(int listId) override;
  void OnSelectionChanged(int listId) override;
  void OnRowCountChanged(int listId) override;
  void OnListDoubleClick(int listId) override;
  void OnColumnClick(int listId, int column) override;
  std::vector<ContextItem> ContextMenuItems(int listId) override;
  void OnContextCommand(int listId, int command) override;

 protected:
  bool OnInitDialog() override;
  void OnCommand(int id) override;
  void OnOK() override {}
  void OnCancel() override {}
  void OnClose() override;
  void OnTimer(int timerId) override;
  void WindowProc(int message, uintptr_t wParam, intptr_t lParam) override;

 private:
  void CreateColumns();
  void OnExitButton();
  void OnExitMenu();
  // What the user gave the window (size, maximized, column widths, sorting) is
  // kept for the next run, and brought back at the start of it.
  void KeepWindowState();
  void RestoreListLayouts(const WindowState& state);
  void ShowStatusLine();
  // Before the window ends: a Monitor List that differs from monitor.cfg is
  // saved or dropped as the user says. False when the window stays open
  // (Cancel, or a save that failed).
  bool MonitorListSavedOrDropped();

  MainServices* services_;
  NoMainServices none_;
  CReportCtrl discovery_;
  CReportCtrl monitor_;
  std::array<uint8_t, 8> igmp_{};
  // The column widths the lists start with.
  std::vector<int> discoveryWidths_, monitorWidths_;
  // The last Discover found no interface to send from.
  bool noInterface_ = false;
};

}  // namespace quorix
