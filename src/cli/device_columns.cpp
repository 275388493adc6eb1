#include "cli/device_columns.h"

#include "devices/row_display.h"
#include "protocol/bytes.h"
#include "protocol/mgmt.h"

namespace quorix::cli {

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

std::vector<std::string> DeviceCells(const DeviceRecord& record) {
  DeviceRecord r = record;  // GroupIntervalText writes its text into the record
  return {
      std::string(FieldText(r.macText)),
      std::string(FieldText(r.ipText)),
      VersionText(r.versionMajor, r.versionMinor, r.versionRevision),
      FormatProductName(FieldText(r.productName)),
      std::string(FieldText(r.systemName)),
      IpModeText(r.ipMode),
      std::string(FieldText(r.location)),
      std::string(FieldText(r.maskText)),
      std::string(FieldText(r.gatewayText)),
      GroupIntervalText(r),
      std::to_string(r.versionRevision),
      r.loaderMode == kLoaderMode ? "yes" : "no",
  };
}

OutputTable DeviceTableOf(const std::vector<DeviceRecord>& records) {
  OutputTable table;
  table.columns = DeviceColumns();
  for (const DeviceRecord& r : records) table.rows.push_back(DeviceCells(r));
  return table;
}

}  // namespace quorix::cli
