// The devices layer's process-wide state: the two device tables, what the main
// window lends to the list operations, the selected switch, the lock the poll
// worker shares, the poll worker itself, the lists' sort direction and what
// monitor.cfg held when last read or written. Each lives for the whole run;
// tests reset them with ResetProcessState().
#pragma once

#include <mutex>

namespace quorix {

struct DeviceTable;
struct WindowParts;
struct DeviceSelection;
class PollWorker;
struct MonitorFileState;

DeviceTable& DiscoveryTable();
DeviceTable& MonitorTable();
// Set by the main window's initialisation; tests set it to their own fixtures.
WindowParts& MainWindowParts();
DeviceSelection& Selection();
// The Monitor List records' lock (see MonitorTableLock).
std::mutex& MonitorTableMutex();
// Started by the main window, stopped at shutdown.
PollWorker& ThePollWorker();
// One direction for both lists and every column; flipped before each sort, so
// the first click of a run sorts descending.
bool& SortAscending();
// monitor.cfg as the window last read or wrote it.
MonitorFileState& MonitorFileAsKnown();

}  // namespace quorix
