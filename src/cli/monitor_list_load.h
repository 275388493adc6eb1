// The Monitor List file as the command line reads it, with errors that say what
// is wrong with the file (missing, not readable, not a Monitor List) and how to
// make one. The window keeps its own texts.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "protocol/device_record.h"

namespace quorix::cli {

struct MonitorListLoad {
  std::optional<std::vector<DeviceRecord>> records;  // at most 256, a longer file cut
  std::string error;                                 // when there are none
};

MonitorListLoad LoadMonitorList(const std::string& path);

// The line after such an error: how a Monitor List file at path is made.
std::string HowToMakeAMonitorList(const std::string& path);

}  // namespace quorix::cli
