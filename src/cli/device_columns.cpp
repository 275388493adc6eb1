#include "cli/device_columns.h"

#include "devices/row_display.h"
#include "protocol/bytes.h"
#include "protocol/mgmt.h"

namespace quorix::cli {

namespace {

// Cells of DeviceColumns().
constexpr size_t kVersion = 2, kIpMode = 5, kGroupInterval = 9, kRevision = 10,
                 kLoaderModeCell = 11;

}  // namespace

const std::vector<Column>& DeviceColumns() {
  static const std::vector<Column> columns = {
      {"mac", "MAC Address"},
      {"ip", "IP Address"},
      {"version", "Protocol Version"},
      {"product", "Product Name"},
      {"system_name", "System Name"},
      {"ip_mode", "IP Mode"},
      {"location", "Location"},
      {"mask", "Subnet Mask"},
      {"gateway", "Gateway"},
      {"group_interval", "Group Interval"},
      {"revision", "Revision", JsonKind::Number},
      {"loader_mode", "Loader", JsonKind::Boolean},
  };
  return columns;
}

std::vector<std::string> DeviceCells(const DeviceRecord& r) {
  // The lists' texts of the same fields, as the Discovery List shows them.
  static constexpr RowField kFields[] = {
      RowField::Mac,        RowField::Ip,           RowField::Version,  RowField::Product,
      RowField::SystemName, RowField::IpMode,       RowField::Location, RowField::Mask,
      RowField::Gateway,    RowField::GroupInterval};
  std::vector<std::string> cells;
  for (std::optional<std::string>& text : RowTexts(r, kFields, LoaderCells::KeepNames))
    cells.push_back(text.value_or(""));
  cells.push_back(std::to_string(r.versionRevision));
  cells.push_back(r.loaderMode == kLoaderMode ? "yes" : "no");
  // A switch added by hand has no MAC until it answered: its record's numbers
  // are zeros, not what the switch says.
  if (FieldText(r.macText).empty()) {
    for (size_t c : {kVersion, kIpMode, kGroupInterval, kRevision, kLoaderModeCell})
      cells[c] = kUnknownCell;
  }
  return cells;
}

OutputTable DeviceTableOf(const std::vector<DeviceRecord>& records) {
  OutputTable table;
  table.columns = DeviceColumns();
  // On a narrow terminal: who the switch is first, then how it is set up.
  table.fitOrder = {"ip",       "mac",     "system_name", "product",
                    "version",  "ip_mode", "location",    "loader_mode",
                    "revision", "mask",    "gateway",     "group_interval"};
  for (const DeviceRecord& r : records) table.rows.push_back(DeviceCells(r));
  return table;
}

}  // namespace quorix::cli
