/*
 * Turns device records into rows of the Monitor and Discovery Lists. ShowMonitorRow and
 * ShowDiscoveryRow take a table slot, search the list for the row by its key text, since slot and
 * row numbers need not agree, and insert, rebuild or update that row. RowTexts then supplies one
 * entry per shown field, and WriteRow lays the entries side by side from a first column. A record
 * in loader mode leaves some cells unwritten and has its row painted red.
 */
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
    // The cut is at the first "_" of the whole text, so "QVLN372_8_P" keeps its later "_" and
    // becomes "QV-LN372/8_P".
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
    // Two "_" in a row end the scan: "QV__b" fills only the first field and gives "QV-/".
    if (end == pos) break;
    field[f] = std::string(raw.substr(pos, end - pos));
    pos = end;
  }
  // Both separators are written even for missing fields, so "QV_24" becomes "QV-24/". Anything
  // after a third field is dropped: "QV_24_P_x" gives "QV-24/P".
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

std::string GroupIntervalCell(const DeviceRecord& r) {
  if (r.groupInterval == -1) return "";
  if (r.groupInterval == 0) return "disable";
  return std::to_string(r.groupInterval);
}

std::string GroupIntervalText(DeviceRecord& r) {
  std::string text = GroupIntervalCell(r);
  // At -1 and 0 the record's groupIntervalText keeps its earlier content, although the returned
  // text is empty or "disable".
  if (r.groupInterval > 0 || r.groupInterval < -1) CopyField(r.groupIntervalText, text);
  return text;
}

// Each field adds exactly one entry, written or not, because WriteRow derives the column from the
// entry's index. An empty string clears a cell, whereas nullopt leaves it alone.
std::vector<std::optional<std::string>> RowTexts(const DeviceRecord& r,
                                                 std::span<const RowField> shown,
                                                 LoaderCells loader) {
  const bool inLoader = r.loaderMode == kLoaderMode;
  std::vector<std::optional<std::string>> texts;
  texts.reserve(shown.size());
  for (RowField field : shown) {
    switch (field) {
      case RowField::Mac:
        texts.emplace_back(FieldText(r.macText));
        break;
      case RowField::Ip:
        texts.emplace_back(FieldText(r.ipText));
        break;
      case RowField::Version:
        texts.emplace_back(VersionText(r.versionMajor, r.versionMinor, r.versionRevision));
        break;
      case RowField::Product:
        texts.emplace_back(FormatProductName(FieldText(r.productName)));
        break;
      case RowField::SystemName:
      case RowField::Location:
        if (inLoader && loader == LoaderCells::OmitNames)
          texts.emplace_back();
        else
          texts.emplace_back(field == RowField::SystemName ? FieldText(r.systemName)
                                                           : FieldText(r.location));
        break;
      case RowField::IpMode:
        texts.emplace_back(IpModeText(r.ipMode));
        break;
      case RowField::Mask:
        texts.emplace_back(FieldText(r.maskText));
        break;
      case RowField::Gateway:
        texts.emplace_back(FieldText(r.gatewayText));
        break;
      case RowField::GroupInterval:
        if (inLoader)
          texts.emplace_back();
        else
          texts.emplace_back(GroupIntervalCell(r));
        break;
    }
  }
  return texts;
}

bool GroupIntervalShown() {
  return CurrentSettings().multicast_interface_on_off == 1;
}

namespace {

// A column the row does not have reads as empty text. The view points into the row's own text, so
// it must be used before the list changes.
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

// The fields of the lists' columns, in column order: the Monitor List's from its
// column 1 (column 0 is the status), the Discovery List's from column 0. The
// group interval is the last, shown only with the group interface on.
constexpr RowField kMonitorFields[] = {
    RowField::Ip,         RowField::Mac,          RowField::Version,  RowField::Product,
    RowField::SystemName, RowField::IpMode,       RowField::Location, RowField::Mask,
    RowField::Gateway,    RowField::GroupInterval};
constexpr RowField kDiscoveryFields[] = {
    RowField::Mac,        RowField::Ip,           RowField::Version,  RowField::Product,
    RowField::SystemName, RowField::IpMode,       RowField::Location, RowField::Mask,
    RowField::Gateway,    RowField::GroupInterval};
// WriteRow puts entry k into column first + k, so these arrays must follow the column enums:
// Gateway is entry 8 of the Monitor fields and lands in column 1 + 8 = 9, kMonGateway. The
// assertion checks only the end columns, so a reordering in between has to be made in both places.
static_assert(kMonIp == 1 && kMonGroupInterval == 10 && kDisMac == 0 && kDisGroupInterval == 9);

// Drops the last entry when the column is off, which is why GroupInterval must stay last in both
// arrays.
std::span<const RowField> Shown(std::span<const RowField> fields) {
  return GroupIntervalShown() ? fields : fields.first(fields.size() - 1);
}

// Writes the texts from column first on; a cell without a text stays as it is.
void WriteRow(CReportCtrl& list, int row, int first,
              const std::vector<std::optional<std::string>>& texts) {
  for (size_t k = 0; k < texts.size(); ++k)
    if (texts[k]) list.SetItemText(row, first + static_cast<int>(k), *texts[k]);
}

}  // namespace

void ShowMonitorRow(int i) {
  CReportCtrl* list = MainWindowParts().monitorList;
  if (list == nullptr || i < 0 || i >= kTableSize) return;
  DeviceRecord& r = MonitorTable().slot[i];
  std::string_view ip = FieldText(r.ipText);
  std::string_view mac = FieldText(r.macText);

  int row = FindRowByCell(*list, kMonIp, ip);
  // The MAC finds the row when the record has a new IP and the list still shows the old one. An
  // empty MAC is not searched, as it would match the first row with an empty MAC cell.
  if (row < 0 && !mac.empty()) row = FindRowByCell(*list, kMonMac, mac);
  if (row < 0) row = i;

  if (r.aliveState == 0) {
    row = list->InsertItem(i, "", r.notAliveLogged);
  } else {
    // Rebuilt from nothing, which also drops any text colour the row had.
    list->DeleteItem(row, false);
    // ApplyReply reads the selection before this rebuild and sets it again afterwards.
    // notAliveLogged is passed on as the status image, where 1 is kImageNotAlive.
    row = list->InsertItem(row, "", r.notAliveLogged);
  }
  if (row < 0) return;

  WriteRow(*list, row, kMonIp, RowTexts(r, Shown(kMonitorFields), LoaderCells::OmitNames));
  if (r.loaderMode != kLoaderMode) {
    if (GroupIntervalShown()) GroupIntervalText(r);  // the record keeps the text shown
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
  // FindTarget and ApplyLegacyReply set aliveState to 1 when the MAC was already in the discovery
  // table and 0 for a newly taken slot. A known device whose row is gone from the list is inserted
  // again.
  if (r.aliveState == 1 && row >= 0) {
    // Updated in place: the row keeps its colours.
    list->SetItemText(row, kDisMac, mac);
  } else {
    row = list->InsertItem(i, mac);
  }
  if (row < 0) return;

  // Unlike the Monitor List, names are written in loader mode too. The group interval is not, so a
  // row updated in place keeps its earlier text there.
  WriteRow(*list, row, kDisMac, RowTexts(r, Shown(kDiscoveryFields), LoaderCells::KeepNames));
  if (r.loaderMode == kLoaderMode) {
    PaintRowRed(*list, row, kDisMac);
  } else if (GroupIntervalShown()) {
    GroupIntervalText(r);  // the record keeps the text shown
  }
}

void PaintRowRed(CReportCtrl& list, int row, int firstColumn) {
  // Runs to the list's column count rather than the number of texts written, so cells left
  // unwritten are coloured as well.
  for (int c = firstColumn; c < list.GetColumnCount(); ++c) {
    list.SetItemTextColor(row, c, static_cast<int>(kRed), true);
  }
}

void SetUpMonitorImageList() {
  if (MainWindowParts().monitorList != nullptr) {
    // The position in this list is the image index, so kIconNotAlive must stay second to match
    // kImageNotAlive.
    MainWindowParts().monitorList->SetImageList({kIconWarning, kIconNotAlive});
  }
}

}  // namespace quorix
