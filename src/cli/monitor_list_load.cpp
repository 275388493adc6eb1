#include "cli/monitor_list_load.h"

#include "devices/monitor_file.h"
#include "platform/file_io.h"

namespace quorix::cli {

MonitorListLoad LoadMonitorList(const std::string& path) {
  MonitorListLoad out;
  // The window's reading: what lies past 256 records is cut, not refused.
  FileBytes file = ReadFileBounded(path, kMaxMonitorFileBytes, BeyondLimit::Cut);
  switch (file.status) {
    case ReadStatus::Missing:
      out.error = "no Monitor List file: " + path + " does not exist";
      break;
    case ReadStatus::Unreadable:
    case ReadStatus::TooLarge:
      out.error = "cannot read the Monitor List file " + path + ": " + file.reason;
      break;
    case ReadStatus::Ok:
      out.records = MonitorRecordsOf(file.bytes);
      if (out.records) return out;
      out.error = path + " is not a Monitor List file: its " + std::to_string(file.bytes.size()) +
                  " bytes are not whole records of " + std::to_string(kRecordBytes) + " bytes";
      break;
  }
  out.error += "\n" + HowToMakeAMonitorList(path);
  return out;
}

std::string HowToMakeAMonitorList(const std::string& path) {
  return "Make one with the window's File > \"Monitor save\", or with: quorix-cli monitor-file "
         "add " +
         path + " IP...";
}

}  // namespace quorix::cli
