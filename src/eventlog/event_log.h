// syslog.log: the event log in the cfg folder, one text line per event.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "eventlog/process_state.h"

namespace quorix {

class Clock;

// ConfigFolder() + "/syslog.log".
std::string EventLogPath();
// Where the log's older lines go when it is full: EventLogPath() + ".1".
std::string OlderEventLogPath();

// The log's bound: a line that would take syslog.log past it first renames the
// log to syslog.log.1 (replacing the older one) and starts a new one.
inline constexpr int64_t kEventLogLimit = int64_t{16} * 1024 * 1024;

// Writes the 19-character local time stamp "MM/DD/YYYY hh:mm:ss" and its
// terminator into buffer; writes nothing into a buffer of fewer than 20 bytes.
void FormatLogTimeStamp(std::span<char> buffer);

// One log line: time stamp, " ", address, " ", event text, " \r\n".
std::string FormatEventLine(std::string_view ipText, std::string_view eventText);

// Appends exactly these bytes to the log with one write, creating the file when
// it is missing, and starting a new one when the log is full. Appends within the process are
// serialised, so lines never interleave. When the log cannot be opened, shows "syslog.log not exit"
// and records nothing. True when the bytes were written.
bool AppendToEventLog(const char* bytes, size_t length);
bool AppendToEventLog(std::string_view bytes);

// The firmware transfer's event: address is host order.
void LogFirmwareEvent(uint32_t address, std::string_view text);

// View > "View log": opens the log with the desktop's text viewer, without
// waiting. Before the first event the log is made empty to be shown; where it
// cannot be made, a box says that the log is empty. True when the viewer was
// started. When nothing can show the log, a box says so with its path.
bool ViewEventLog();
std::string ViewLogFailText(const std::string& path);
inline constexpr const char* kEventLogEmptyText = "The log is empty: no event has been logged yet.";

// View > "Clear log": deletes the log and its older lines and creates the log
// again empty. No message.
void ClearEventLog();

}  // namespace quorix
