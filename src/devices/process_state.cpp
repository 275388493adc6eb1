/*
 * Holds the process-wide objects as function-local statics, so each is built on its first call and
 * later calls return the same instance.
 */
#include "devices/process_state.h"

#include "devices/device_tables.h"
#include "devices/liveness.h"
#include "devices/monitor_file.h"

namespace quorix {

DeviceTable& DiscoveryTable() {
  static DeviceTable table{};
  return table;
}

// Hands out the table without locking; code that writes its slots takes MonitorTableMutex()
// itself.
DeviceTable& MonitorTable() {
  static DeviceTable table{};
  return table;
}

WindowParts& MainWindowParts() {
  static WindowParts parts;
  return parts;
}

DeviceSelection& Selection() {
  static DeviceSelection selection;
  return selection;
}

std::mutex& MonitorTableMutex() {
  static std::mutex m;
  return m;
}

PollWorker& ThePollWorker() {
  static PollWorker worker;
  return worker;
}

MonitorFileState& MonitorFileAsKnown() {
  static MonitorFileState state;
  return state;
}

bool& SortAscending() {
  static bool ascending = true;
  return ascending;
}

}  // namespace quorix
