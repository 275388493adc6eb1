#include "devices/row_display.h"

#include <string>

#include "devices/device_tables.h"
#include "protocol/bytes.h"
#include "protocol/mgmt.h"
#include "settings/settings.h"
#include "ui/report_ctrl.h"

namespace quorix {

std::string FormatProductName(std::string_view raw) {
  if (raw.find("QVLN372_") != std::string_view::npos) {
    return "QV-LN372/" + std::string(raw.substr(raw.find('_') + 1));
  }
  if (raw.find("QV_") == std::string_view::npos) return std::string(raw);
  // "%[^_]_%[^_]_%[^_]": each field a non-empty run without "_"; the scan stops at
  // the first field that is missing, leaving it and the rest empty.
  std::string field[3];
  size_t pos = 0;
  for (int f = 0; f < 3; ++f) {
    if (f > 0) {
      if (pos >= raw.size() || raw[pos] != '_') break;
      ++pos;
    }
    size_t end = raw.find('_', pos);
    if (end == std::string_view::npos) end = raw.size();
    if (end == pos) break;
    field[f] = std::string(raw.substr(pos, end - pos));
    pos = end;
  }
  return field[0] + "-" + field[1] + "/" + field[2];
}

std::string IpModeText(uint16_t ipMode) {
  switch (ipMode) {
    case kIpStatic:
      return "Static";
    case kIpDhcp:
      return "DHCP";
    case kIpNotReported:
      return "";
    default:
      return "Bootp";
  }
}

std::string GroupIntervalText(DeviceRecord& r) {
  if (r.groupInterval == -1) return "";
  if (r.groupInterval == 0) return "disable";
  std::string text = std::to_string(r.groupInterval);
  CopyField(r.groupIntervalText, text);
  return text;
}

bool GroupIntervalShown() {
  return CurrentSettings().multicast_interface_on_off == 1;
}

namespace {

std::string_view Cell(const CReportCtrl& list, int row, int column) {
  const auto& texts = list.Row(row).texts;
  if (column < 0 || column >= static_cast<int>(texts.size())) return {};
  return texts[column];
}

// The first row among 0..255 whose column equals text; -1 when none.
int FindRowByCell(const CReportCtrl& list, int column, std::string_view text) {
  int n = list.GetItemCount();
  if (n > kTableSize) n = kTableSize;
  for (int row = 0; row < n; ++row) {
    if (Cell(list, row, column) == text) return row;
  }
  return -1;
}

std::string VersionOf(const DeviceRecord& r) {
  return VersionText(r.versionMajor, r.versionMinor, r.versionRevision);
}

}  // namespace

void ShowMonitorRow(int i) {
  CReportCtrl* list = MainWindowParts().monitorList;
  if (list == nullptr || i < 0 || i >= kTableSize) return;
  DeviceRecord& r = MonitorTable().slot[i];
  std::string_view ip = FieldText(r.ipText);
  std::string_view mac = FieldText(r.macText);

  int row = FindRowByCell(*list, kMonIp, ip);
  if (row < 0 && !mac.empty()) row = FindRowByCell(*list, kMonMac, mac);
  if (row < 0) row = i;

  if (r.aliveState == 0) {
    row = list->InsertItem(i, "", r.notAliveLogged);
  } else {
    // Rebuilt from nothing, which also drops any text colour the row had.
    list->DeleteItem(row, false);
    row = list->InsertItem(row, "", r.notAliveLogged);
  }
  if (row < 0) return;

  list->SetItemText(row, kMonIp, ip);
  list->SetItemText(row, kMonMac, mac);
  list->SetItemText(row, kMonVersion, VersionOf(r));
  list->SetItemText(row, kMonProduct, FormatProductName(FieldText(r.productName)));
  list->SetItemText(row, kMonMask, FieldText(r.maskText));
  list->SetItemText(row, kMonGateway, FieldText(r.gatewayText));
  list->SetItemText(row, kMonIpMode, IpModeText(r.ipMode));
  if (r.loaderMode != kLoaderMode) {
    list->SetItemText(row, kMonSystemName, FieldText(r.systemName));
    list->SetItemText(row, kMonLocation, FieldText(r.location));
    if (GroupIntervalShown()) list->SetItemText(row, kMonGroupInterval, GroupIntervalText(r));
  } else {
    // The status cell keeps its normal colour.
    PaintRowRed(*list, row, kMonIp);
  }
}

void ShowDiscoveryRow(int i) {
  CReportCtrl* list = MainWindowParts().discoveryList;
  if (list == nullptr || i < 0 || i >= kTableSize) return;
  DeviceRecord& r = DiscoveryTable().slot[i];
  std::string_view mac = FieldText(r.macText);

  int row = FindRowByCell(*list, kDisMac, mac);
  if (r.aliveState == 1 && row >= 0) {
    // Updated in place: the row keeps its colours.
    list->SetItemText(row, kDisMac, mac);
  } else {
    row = list->InsertItem(i, mac);
  }
  if (row < 0) return;

  list->SetItemText(row, kDisIp, FieldText(r.ipText));
  list->SetItemText(row, kDisVersion, VersionOf(r));
  list->SetItemText(row, kDisProduct, FormatProductName(FieldText(r.productName)));
  list->SetItemText(row, kDisMask, FieldText(r.maskText));
  list->SetItemText(row, kDisGateway, FieldText(r.gatewayText));
  list->SetItemText(row, kDisIpMode, IpModeText(r.ipMode));
  list->SetItemText(row, kDisSystemName, FieldText(r.systemName));
  list->SetItemText(row, kDisLocation, FieldText(r.location));
  if (r.loaderMode == kLoaderMode) {
    PaintRowRed(*list, row, kDisMac);
  } else if (GroupIntervalShown()) {
    list->SetItemText(row, kDisGroupInterval, GroupIntervalText(r));
  }
}

void PaintRowRed(CReportCtrl& list, int row, int firstColumn) {
  for (int c = firstColumn; c < list.GetColumnCount(); ++c) {
    list.SetItemTextColor(row, c, static_cast<int>(kRed), true);
  }
}

void SetUpMonitorImageList() {
  if (MainWindowParts().monitorList != nullptr) {
    MainWindowParts().monitorList->SetImageList({kIconWarning, kIconNotAlive});
  }
}

}  // namespace quorix
