// syslog.log: the event log in the cfg folder, one text line per event.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quorix {

class Clock;

// ConfigFolder() + "/syslog.log".
std::string EventLogPath();

// The clock whose local time stamps the lines; nullptr restores SystemClock().
// Returns the previous one.
Clock* SetEventLogClock(Clock* clock);

// Writes the 19-character local time stamp "MM/DD/YYYY hh:mm:ss" and its
// terminator into buffer; writes nothing into a buffer of fewer than 20 bytes.
void FormatLogTimeStamp(std::span<char> buffer);

// One log line: time stamp, " ", address, " ", event text, " \r\n".
std::string FormatEventLine(std::string_view ipText, std::string_view eventText);

// Appends exactly these bytes to the log with one write, creating the file when
// it is missing. Appends within the process are serialised, so lines never
// interleave. When the log cannot be opened, shows "syslog.log not exit" and
// records nothing. True when the bytes were written.
bool AppendToEventLog(const char* bytes, size_t length);
bool AppendToEventLog(std::string_view bytes);

// The firmware transfer's event: address is host order.
void LogFirmwareEvent(uint32_t address, std::string_view text);

// View > "View log": opens the log with the desktop's text viewer. Neither
// checks that the file exists nor waits. True when the viewer was started.
// When nothing can show the log, a box says so with its path.
bool ViewEventLog();
std::string ViewLogFailText(const std::string& path);

// View > "Clear log": deletes the log and creates it again empty. No message.
void ClearEventLog();

}  // namespace quorix
