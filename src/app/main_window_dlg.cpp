#include "app/main_window_dlg.h"

#include <memory>
#include <span>
#include <tuple>
#include <utility>

#include "app/about_dlg.h"
#include "app/data_folder.h"
#include "app/help.h"
#include "app/list_commands.h"
#include "app/monitor_history.h"
#include "app/status_line.h"
#include "devices/device_tables.h"
#include "devices/discovery.h"
#include "devices/list_notifications.h"
#include "devices/liveness.h"
#include "devices/monitor_file.h"
#include "devices/monitor_ops.h"
#include "devices/reply_handler.h"
#include "devices/row_display.h"
#include "eventlog/event_log.h"
#include "firmware/firmware_upgrade.h"
#include "firmware/upgrade_verification.h"
#include "net/event_slots.h"
#include "net/igmp_report.h"
#include "net/transport.h"
#include "ops/device_operations.h"
#include "platform/box_queue.h"
#include "platform/message_box.h"
#include "protocol/mgmt.h"
#include "protocol/pending_request.h"
#include "res/main_window.h"
#include "settings/define_ecf.h"
#include "settings/settings.h"
#include "settings/window_size.h"

namespace quorix {
namespace {

// A burst of replies is read in one go; the bound keeps a flood from starving
// the rest of the event loop.
constexpr int kMaxRepliesPerEvent = 1024;

struct ColumnSpec {
  const char* title;
  int format;
  int width;
};

constexpr ColumnSpec kDiscoveryColumns[] = {
    {"MAC Address", kFormatCenter, 115},    {"IP Address", kFormatLeft, 100},
    {"Protocol Version", kFormatLeft, 100}, {"Product Name", kFormatLeft, 100},
    {"System Name", kFormatLeft, 100},      {"IP Mode", kFormatLeft, 100},
    {"Location", kFormatLeft, 100},         {"Subnet Mask", kFormatLeft, 100},
    {"Gateway", kFormatLeft, 100},
};

constexpr ColumnSpec kMonitorColumns[] = {
    {"S", kFormatCenter, 20},           {"IP Address", kFormatLeft, 95},
    {"MAC Address", kFormatLeft, 100},  {"Protocol Version", kFormatLeft, 100},
    {"Product Name", kFormatLeft, 100}, {"System Name", kFormatLeft, 100},
    {"IP Mode", kFormatLeft, 100},      {"Location", kFormatLeft, 100},
    {"Subnet Mask", kFormatLeft, 100},  {"Gateway", kFormatLeft, 100},
};

constexpr ColumnSpec kGroupIntervalColumn = {"Group Interval", kFormatLeft, 100};

std::vector<int> ColumnWidths(const CListCtrl& list) {
  std::vector<int> widths;
  for (int c = 0; c < list.GetColumnCount(); ++c) widths.push_back(list.Column(c).width);
  return widths;
}

// The list's columns, then "Group Interval" last when the group interface is on.
void InsertColumns(CReportCtrl& list, std::span<const ColumnSpec> columns, bool groupInterval) {
  int i = 0;
  for (const ColumnSpec& c : columns) list.InsertColumn(i++, c.title, c.format, c.width);
  if (groupInterval) {
    const ColumnSpec& c = kGroupIntervalColumn;
    list.InsertColumn(i, c.title, c.format, c.width);
  }
}

}  // namespace

CTarnwellDlg::CTarnwellDlg(MainServices* services)
    : CDialog(MainWindowTemplate()), services_(services ? services : &none_) {
  discovery_.Attach(kIdDiscoveryList, this);
  monitor_.Attach(kIdMonitorList, this);
  BindList(kIdDiscoveryList, &discovery_);
  BindList(kIdMonitorList, &monitor_);
}

CTarnwellDlg::~CTarnwellDlg() {
  DiscardQueuedBoxes(this);
  if (MainWindowParts().window == this) MainWindowParts() = WindowParts{};
}

void CTarnwellDlg::CreateColumns() {
  const bool groupInterval = CurrentSettings().multicast_interface_on_off == 1;
  InsertColumns(discovery_, kDiscoveryColumns, groupInterval);
  InsertColumns(monitor_, kMonitorColumns, groupInterval);
  discoveryWidths_ = ColumnWidths(discovery_);
  monitorWidths_ = ColumnWidths(monitor_);
}

void CTarnwellDlg::RestoreListLayouts(const WindowState& state) {
  for (auto [list, layout] :
       {std::pair{&discovery_, &state.discovery}, std::pair{&monitor_, &state.monitor}}) {
    // Kept for another set of columns (the group interval one came or went):
    // the columns' own widths.
    if (static_cast<int>(layout->widths.size()) == list->GetColumnCount())
      for (int c = 0; c < list->GetColumnCount(); ++c) list->SetColumnWidth(c, layout->widths[c]);
    if (layout->sortColumn >= 0 && layout->sortColumn < list->GetColumnCount())
      SortList(list->Id(), layout->sortColumn, layout->ascending);
  }
}

bool CTarnwellDlg::OnInitDialog() {
  // The lists come from the template: attaching fixes their extended style.
  discovery_.OnAttach();
  monitor_.OnAttach();
  MainWindowParts() = WindowParts{this, &discovery_, &monitor_};

  // The icons are the skin's (resource 183); menu 132; the title.
  SetMenu(std::make_unique<Menu>(MainMenuTemplate()));
  SetWindowText(kMainWindowTitle);

  // Settings: a failure leaves whatever is in memory.
  if (LoadSettings(this) != 0) MessageBox(this, kSettingsFailText, "Error", BoxIcon::Error);
  Settings& settings = CurrentSettings();

  if (settings.multicast_interface_on_off == 0) GetMenu()->RemoveMenuItem(kCmdGroupInterval);

  CreateColumns();
  SetUpMonitorImageList();
  discovery_.SetExtendedStyle(kExFullRowSelect);
  monitor_.SetExtendedStyle(kExFullRowSelect);

  ClearDeviceTables();
  ClearMonitorHistory();
  LoadMonitorFileAtStart();
  const WindowState kept = LoadWindowState();
  RestoreListLayouts(kept);

  // The network layer and the worker threads.
  Network().SetNotifyWindow(this);
  services_->StartInterfaceWatcher();
  services_->StartPollWorker();

  SetTimer(kLivenessTimer, kStartLivenessPeriodMs);
  ClearPending();

  discovery_.SetExtendedStyle(discovery_.GetExtendedStyle() | kExGridLines | kExFullRowSelect);
  monitor_.SetExtendedStyle(monitor_.GetExtendedStyle() | kExGridLines | kExFullRowSelect);
  monitor_.SetRowToolTip(MonitorRowHistoryText);
  EnableWindow(kIdDhcpRefreshButton, false);

  // A group text that does not parse gives a report for 0.0.0.0, which the
  // switches ignore.
  uint32_t group = 0;
  ParseDotted(settings.multicastGroup, group);
  igmp_ = BuildIgmpReport(group);
  // A zero period would send reports as fast as the timer can run.
  if (settings.multicast_timer_flag != 0 && settings.multicast_timer > 0)
    SetTimer(kIgmpTimer, settings.multicast_timer * 1000);

  if (int item = RefreshMenuForSeconds(settings.refresh_time.load()))
    GetMenu()->CheckMenuItem(item, true);

  // The size the window had when it was last closed; the template's otherwise.
  if (kept.size) SetClientSize(kept.size->width, kept.size->height);
  if (kept.maximized) SetMaximized(true);
  ShowStatusLine();
  return true;
}

bool CTarnwellDlg::PreTranslateKey(int key, bool ctrl) {
  (void)ctrl;
  // Taken from the dialog's own key processing; the focused control still gets them.
  return key == kKeyReturn || key == kKeyEscape;
}

void CTarnwellDlg::OnCommand(int id) {
  switch (id) {
    case kIdDiscoverButton:
      noInterface_ = Network().BroadcastInterfaceCount() == 0;
      Discover();
      ShowStatusLine();
      break;
    case kIdAddToMonitorButton:
      AddToMonitorList();
      break;
    case kIdAddItemButton:
      AddItemByAddress();
      break;
    case kIdDeleteItemButton:
      DeleteMonitorItems();
      break;
    case kIdConfigureButton:
      OnConfigureSettings();
      break;
    case kIdChangePasswordButton:
      OnChangePassword();
      break;
    case kIdDhcpRefreshButton:
      OnDhcpRefresh();
      break;
    case kIdUpgradeButton:
      OpenFirmwareUpgrade();
      break;
    case kIdAccessWebButton:
      AccessWeb();
      break;
    case kIdExitButton:
      OnExitButton();
      break;
    case kCmdMonitorSave:
      SaveMonitorFile();
      break;
    case kCmdMonitorSaveAs:
      SaveMonitorFileAs();
      break;
    case kCmdMonitorLoad:
      LoadMonitorFile();
      break;
    case kCmdExit:
      OnExitMenu();
      break;
    case kCmdViewLog:
      ViewEventLog();
      break;
    case kCmdClearLog:
      ClearEventLog();
      break;
    case kCmdOpenDataFolder:
      OpenDataFolder();
      break;
    case kCmdRefresh15:
    case kCmdRefresh30:
    case kCmdRefresh60:
    case kCmdRefresh120:
    case kCmdRefresh300:
      SetRefreshTime(RefreshSecondsForMenu(id));
      break;
    case kCmdGroupInterval:
      OpenGroupInterval();
      break;
    case kCmdExportCsv:
      ExportListsAsCsv(this);
      break;
    case kCmdCopyRows:
      CopySelectedRows();
      break;
    case kCmdFindInList:
      ShowListFilter();
      break;
    case kCmdHelp:
      OpenHelp();
      break;
    case kCmdAbout: {
      CAboutDlg about;
      about.DoModal();
      break;
    }
    default:
      // OK and Cancel (Enter and Escape) do nothing here.
      break;
  }
}

void CTarnwellDlg::KeepWindowState() {
  WindowState state;
  if (ClientWidth() > 0 && ClientHeight() > 0)
    state.size = WindowSize{ClientWidth(), ClientHeight()};
  state.maximized = IsMaximized();
  for (auto [list, layout, initial] : {std::tuple{&discovery_, &state.discovery, &discoveryWidths_},
                                       std::tuple{&monitor_, &state.monitor, &monitorWidths_}}) {
    if (ColumnWidths(*list) != *initial) layout->widths = ColumnWidths(*list);
    layout->sortColumn = list->SortIndicatorColumn();
    layout->ascending = list->SortIndicatorAscending();
  }
  // A window as it came writes nothing; one brought back to it is kept as such.
  if (state != WindowState{} || WindowStateFileExists()) SaveWindowState(state);
}

bool CTarnwellDlg::MonitorListSavedOrDropped() {
  if (!MonitorListDiffersFromFile()) return true;
  switch (MessageBox(this, kSaveMonitorListQuestion, kMainWindowTitle, BoxIcon::Question,
                     BoxButtons::YesNoCancel)) {
    case kIdYes:
      return SaveMonitorFile() == 0;
    case kIdNo:
      return true;
    default:
      return false;
  }
}

void CTarnwellDlg::OnExitButton() {
  if (!MonitorListSavedOrDropped()) return;
  KeepWindowState();
  services_->EndSocketsUse();
  EndDialog(kIdOkButton);
}

void CTarnwellDlg::OnExitMenu() {
  if (!MonitorListSavedOrDropped()) return;
  KeepWindowState();
  services_->EndSocketsUse();
  EndDialog(kIdCancelButton);
}

void CTarnwellDlg::OnClose() {
  if (!MonitorListSavedOrDropped()) return;
  KeepWindowState();
  services_->CloseAll();
  EndDialog(kIdCancelButton);
}

void CTarnwellDlg::OnTimer(int timerId) {
  if (timerId == kLivenessTimer) {
    CheckLiveness();
    RecordMonitorHistory();
  } else if (timerId == kIgmpTimer)
    Network().SendIgmpReport(igmp_);
  else
    OnVerificationTimer(timerId);
}

void CTarnwellDlg::WindowProc(int message, uintptr_t wParam, intptr_t lParam) {
  (void)wParam;
  // The TFTP sockets' messages belong to the firmware dialog.
  if (!IsEventMessage(message) || IsTftpMessage(message)) return;
  Transport& net = Network();
  int socket = net.SocketForMessage(message);
  if (socket < 0 || (lParam & 0xFFFF) != kFdRead) return;
  for (int i = 0; i < kMaxRepliesPerEvent && HandleReplyFromSocket(socket); ++i) {
  }
  net.Rearm(socket);
  // Replies arriving while a box is open are read by its event loop; their boxes
  // wait and are shown here, one at a time.
  ShowQueuedBoxes();
}

void CTarnwellDlg::OnItemChanging(int listId, int row) {
  (void)row;
  OnListItemChanging(listId);
}

void CTarnwellDlg::OnListClick(int listId) {
  quorix::OnListClick(listId);
}

void CTarnwellDlg::OnRowCountChanged(int listId) {
  (void)listId;
  ShowStatusLine();
}

void CTarnwellDlg::ShowStatusLine() {
  const std::string text =
      StatusLineText(discovery_.GetItemCount(), monitor_.GetItemCount(), noInterface_);
  // A monitored row is rebuilt at every reply: the text seldom changes.
  if (GetDlgItemText(kIdStatusLine) != text) SetDlgItemText(kIdStatusLine, text);
}

void CTarnwellDlg::OnSelectionChanged(int listId) {
  OnListSelectionChanged(listId);
}

void CTarnwellDlg::OnListDoubleClick(int listId) {
  if (listId == kIdDiscoveryList)
    AddDiscoveredOnDoubleClick();
  else if (listId == kIdMonitorList)
    AccessWebOnDoubleClick();
}

void CTarnwellDlg::OnColumnClick(int listId, int column) {
  OnListColumnClick(listId, column);
}

}  // namespace quorix

namespace quorix {

std::vector<ContextItem> CTarnwellDlg::ContextMenuItems(int listId) {
  return ListContextItems(listId);
}

void CTarnwellDlg::OnContextCommand(int listId, int command) {
  (void)listId;
  // The same handler as the button or key, with its checks and boxes.
  OnCommand(command);
}

}  // namespace quorix
