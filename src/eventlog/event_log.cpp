#include "eventlog/event_log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/clock.h"
#include "platform/file_io.h"
#include "platform/launcher.h"
#include "platform/message_box.h"
#include "protocol/mgmt.h"
#include "protocol/printable_text.h"
#include "settings/define_ecf.h"

namespace quorix {
namespace {

// Both writers (liveness on the GUI thread, firmware on its own) go through
// here: one lock makes each line a single uninterrupted append.
std::mutex g_logMutex;
std::mutex g_clockMutex;
Clock* g_clock = nullptr;

Clock& LogClock() {
  std::lock_guard<std::mutex> lock(g_clockMutex);
  return g_clock ? *g_clock : SystemClock();
}

int OpenLog(const std::string& path) {
  return OpenRegularForAppend(path);
}

// The open log, or a new one after moving it aside when these bytes would take
// it past its bound. A log that cannot be moved aside goes on growing.
int OpenLogWithRoom(const std::string& path, size_t length) {
  int fd = OpenLog(path);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0 || st.st_size == 0 ||
      st.st_size + static_cast<int64_t>(length) <= kEventLogLimit)
    return fd;
  if (rename(path.c_str(), OlderEventLogPath().c_str()) != 0) return fd;
  close(fd);
  return OpenLog(path);
}

}  // namespace

std::string EventLogPath() {
  return ConfigFolder() + "/syslog.log";
}

std::string OlderEventLogPath() {
  return EventLogPath() + ".1";
}

Clock* SetEventLogClock(Clock* clock) {
  std::lock_guard<std::mutex> lock(g_clockMutex);
  Clock* previous = g_clock;
  g_clock = clock;
  return previous;
}

void FormatLogTimeStamp(std::span<char> buffer) {
  constexpr size_t kStamp = 19;
  if (buffer.size() < kStamp + 1) return;
  std::tm t = LogClock().LocalTime();
  // A wide scratch buffer: fields out of their usual range must not overflow.
  char scratch[96];
  std::snprintf(scratch, sizeof scratch, "%02d/%02d/%04d %02d:%02d:%02d", t.tm_mon + 1, t.tm_mday,
                t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
  std::memcpy(buffer.data(), scratch, kStamp);
  buffer[kStamp] = '\0';
}

std::string FormatEventLine(std::string_view ipText, std::string_view eventText) {
  char stamp[20];
  FormatLogTimeStamp(stamp);
  std::string line(stamp);
  line += ' ';
  // Texts from the network or a file: the line ends only where it is meant to.
  line += PrintableText(ipText);
  line += ' ';
  line += PrintableText(eventText);
  line += " \r\n";
  return line;
}

bool AppendToEventLog(const char* bytes, size_t length) {
  std::lock_guard<std::mutex> lock(g_logMutex);
  int fd = OpenLogWithRoom(EventLogPath(), length);
  if (fd < 0) {
    MessageBox(nullptr, "syslog.log not exit", "Error", BoxIcon::Error);
    return false;
  }
  // O_APPEND puts the one write at the end of the file.
  size_t done = 0;
  bool ok = true;
  while (done < length) {
    ssize_t n = write(fd, bytes + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  close(fd);
  return ok;
}

bool AppendToEventLog(std::string_view bytes) {
  return AppendToEventLog(bytes.data(), bytes.size());
}

void LogFirmwareEvent(uint32_t address, std::string_view text) {
  AppendToEventLog(FormatEventLine(DottedText(address), text));
}

std::string ViewLogFailText(const std::string& path) {
  return "The log could not be opened: " + path +
         "\nNo program could show it (xdg-open, from xdg-utils, and a text viewer are needed).";
}

bool ViewEventLog() {
  const std::string path = EventLogPath();
  {
    std::lock_guard<std::mutex> lock(g_logMutex);
    int fd = OpenLog(path);
    struct stat st;
    if (fd >= 0) {
      close(fd);
    } else if (lstat(path.c_str(), &st) != 0) {
      MessageBox(nullptr, kEventLogEmptyText, "Information", BoxIcon::Information);
      return false;
    }
  }
  return OpenDocument(
      path, [path] { MessageBox(nullptr, ViewLogFailText(path), "Error", BoxIcon::Error); });
}

void ClearEventLog() {
  std::lock_guard<std::mutex> lock(g_logMutex);
  const std::string path = EventLogPath();
  // If the delete fails the open below keeps the old content, as it should.
  unlink(path.c_str());
  unlink(OlderEventLogPath().c_str());
  int fd = OpenLog(path);
  if (fd >= 0) close(fd);
}

}  // namespace quorix
