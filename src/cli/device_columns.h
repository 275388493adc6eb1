// A switch's record as the columns the command line prints: every field the two
// lists show, with the lists' own texts, plus the revision and the loader mode.
#pragma once

#include <string>
#include <vector>

#include "cli/output_table.h"
#include "protocol/device_record.h"

namespace quorix::cli {

// mac, ip, version, product, system_name, ip_mode, location, mask, gateway,
// group_interval, revision, loader_mode.
const std::vector<Column>& DeviceColumns();
std::vector<std::string> DeviceCells(const DeviceRecord& record);

// The table fits a narrow terminal by its fitOrder (output_table.h).
OutputTable DeviceTableOf(const std::vector<DeviceRecord>& records);

}  // namespace quorix::cli
