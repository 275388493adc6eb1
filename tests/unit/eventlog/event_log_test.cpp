/*
 * Checks the event log on real files: the line format, appending, clearing, starting a new file at
 * the size limit, refusing unusual files, and opening the log in a viewer. The fixture gives each
 * test its own temporary folder with a cfg subfolder, points the executable path there, and
 * replaces the log's clock with one that stands still. Message boxes and program launches go to
 * recorders, so failures can be checked without a desktop. Files are read and written in binary,
 * because the exact bytes matter.
 */
#include "eventlog/event_log.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "platform/clock.h"
#include "platform/exe_path.h"
#include "platform/launcher.h"
#include "platform/message_box.h"
#include "support/manual_clock.h"
#include "support/recording_launcher.h"
#include "support/recording_message_box_host.h"

namespace quorix {
namespace {

// std::tm counts years from 1900 and months from 0, so March 2014 is stored as 114 and 2.
std::tm LocalTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

// Gives each test an empty log folder and a fixed time of 14:05:09 on 7 March 2014. The path
// override and the clock are global, so TearDown has to put both back.
class EventLog : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorix-log-XXXXXX").string();
    // mkdtemp writes the chosen name over the X characters in place, which is why it gets the
    // string's own buffer.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    std::filesystem::create_directories(root_ / "cfg");
    // The log is looked for in the cfg folder beside the executable, so moving the executable path
    // moves the log too.
    SetExecutablePathOverride((root_ / "quorix").string());
    clock_.local = LocalTime(2014, 3, 7, 14, 5, 9);
    previousClock_ = SetEventLogClock(&clock_);
  }
  void TearDown() override {
    // The log holds a plain pointer to clock_, which dies with the fixture, so the earlier clock
    // must be back before that.
    SetEventLogClock(previousClock_);
    SetExecutablePathOverride("");
    std::filesystem::remove_all(root_);
  }

  std::filesystem::path log() const { return root_ / "cfg" / "syslog.log"; }
  // Returns every byte, including CR and NUL. A log that cannot be opened reads as an empty
  // string.
  std::string ReadLog() const {
    std::ifstream in(log(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Replaces whatever the log held, since an output stream opened this way truncates the file.
  void WriteLog(const std::string& text) { std::ofstream(log(), std::ios::binary) << text; }

  std::filesystem::path root_;
  ManualClock clock_;
  Clock* previousClock_ = nullptr;
};

TEST_F(EventLog, TimeStampIsMonthFirstWithLeadingZeros) {
  struct Case {
    std::tm t;
    const char* stamp;
  } cases[] = {
      {LocalTime(2014, 3, 7, 14, 5, 9), "03/07/2014 14:05:09"},
      {LocalTime(1999, 12, 31, 23, 59, 59), "12/31/1999 23:59:59"},
      {LocalTime(2000, 1, 1, 0, 0, 0), "01/01/2000 00:00:00"},
  };
  for (const Case& c : cases) {
    clock_.local = c.t;
    // The stamp has 19 characters and a terminator, so it fills indexes 0 to 19 and index 20 must
    // keep its marker.
    char buffer[24];
    std::fill(std::begin(buffer), std::end(buffer), 'x');
    FormatLogTimeStamp(buffer);
    EXPECT_STREQ(buffer, c.stamp);
    EXPECT_EQ(buffer[20], 'x');  // nothing past the terminator
  }
  // One byte too few for the terminator. The buffer must then stay untouched rather than receive a
  // shortened stamp.
  char small[19];
  std::fill(std::begin(small), std::end(small), 'x');
  FormatLogTimeStamp(small);
  // Compared by length, because the array has no terminator.
  EXPECT_EQ(std::string(small, sizeof small), std::string(19, 'x'));
}

TEST_F(EventLog, FirstEventCreatesTheLogWithOneLine) {
  RecordingMessageBoxHost boxes;
  EXPECT_TRUE(AppendToEventLog(FormatEventLine("192.168.1.10", "Not alive")));
  // The time stamp, address and text are each followed by a space, so there is one before the CR
  // LF as well.
  EXPECT_EQ(ReadLog(), "03/07/2014 14:05:09 192.168.1.10 Not alive \r\n");
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(EventLog, AppendsExactlyTheBytesAfterWhatIsThere) {
  WriteLog("earlier line \r\n");
  // The explicit length carries the text past its NUL. The 15 bytes already there and these 7 make
  // the 22 expected below.
  AppendToEventLog("abc\0def", 7);
  EXPECT_EQ(ReadLog(), std::string("earlier line \r\nabc\0def", 22));
}

TEST_F(EventLog, FirmwareEventLine) {
  // The address is a number with its first part in the highest byte: C0 A8 01 0A is 192.168.1.10.
  LogFirmwareEvent(0xC0A8010A, "Firmware upgrade failed, translate 1024/5000 bytes");
  // Moving the clock between events shows that the time is read anew for each line.
  clock_.local = LocalTime(2014, 3, 7, 14, 6, 0);
  LogFirmwareEvent(0x0A000001, "Access violation");
  EXPECT_EQ(ReadLog(),
            "03/07/2014 14:05:09 192.168.1.10 Firmware upgrade failed, translate 1024/5000 bytes "
            "\r\n"
            "03/07/2014 14:06:00 10.0.0.1 Access violation \r\n");
}

TEST_F(EventLog, ClearLeavesAnEmptyLog) {
  WriteLog("03/07/2014 14:05:09 192.168.1.10 Not alive \r\n");
  RecordingMessageBoxHost boxes;
  ClearEventLog();
  EXPECT_TRUE(std::filesystem::exists(log()));
  EXPECT_EQ(std::filesystem::file_size(log()), 0u);
  // Clearing must also work with no log there, and then leaves an empty one behind.
  std::filesystem::remove(log());
  ClearEventLog();
  EXPECT_TRUE(std::filesystem::exists(log()));
  EXPECT_EQ(std::filesystem::file_size(log()), 0u);
  EXPECT_TRUE(boxes.shown.empty());
}

// A line may fill the log exactly to kEventLogLimit. One byte more moves the whole log to
// syslog.log.1, and the line becomes the first of a new log.
TEST_F(EventLog, ALineThatWouldPassTheBoundStartsANewLog) {
  const std::string line = FormatEventLine("192.168.1.10", "Not alive");
  const auto older = root_ / "cfg" / "syslog.log.1";
  struct Case {
    int64_t before;  // bytes in syslog.log before the line
    bool moved;
  } cases[] = {
      {kEventLogLimit - static_cast<int64_t>(line.size()), false},  // fills it exactly
      {kEventLogLimit - static_cast<int64_t>(line.size()) + 1, true},
      {kEventLogLimit + 5000, true},  // grown past it elsewhere
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    // Marks the older file, to tell whether it was replaced. It must be when the log moves, and
    // must not be otherwise.
    std::ofstream(older, std::ios::binary) << "oldest";
    WriteLog("first line \r\n");
    // Stretches the log to the wanted size while keeping its first 13 bytes, which identify it
    // after the move.
    std::filesystem::resize_file(log(), static_cast<uintmax_t>(c.before));
    RecordingMessageBoxHost boxes;
    ASSERT_TRUE(AppendToEventLog(line));
    EXPECT_TRUE(boxes.shown.empty());
    if (c.moved) {
      EXPECT_EQ(ReadLog(), line);
      // The log is moved whole, even when it had already grown 5000 bytes past the limit.
      EXPECT_EQ(std::filesystem::file_size(older), static_cast<uintmax_t>(c.before));
      std::ifstream in(older, std::ios::binary);
      std::string head(13, '\0');
      in.read(head.data(), 13);
      EXPECT_EQ(head, "first line \r\n");
    } else {
      EXPECT_EQ(std::filesystem::file_size(log()), static_cast<uintmax_t>(kEventLogLimit));
      // Six bytes is still "oldest": without a move the older file is left alone.
      EXPECT_EQ(std::filesystem::file_size(older), 6u);
    }
  }
}

// Clearing has to remove syslog.log.1 too, or old events would outlive it.
TEST_F(EventLog, ClearEmptiesTheLogAndDropsItsOlderLines) {
  WriteLog("03/07/2014 14:05:09 192.168.1.10 Not alive \r\n");
  std::ofstream(root_ / "cfg" / "syslog.log.1", std::ios::binary) << "older lines \r\n";
  ClearEventLog();
  EXPECT_EQ(std::filesystem::file_size(log()), 0u);
  EXPECT_FALSE(std::filesystem::exists(root_ / "cfg" / "syslog.log.1"));
  // View still opens the log itself.
  RecordingLauncher launcher;
  ViewEventLog();
  ASSERT_EQ(launcher.launched.size(), 1u);
  EXPECT_EQ(launcher.launched[0].back(), log().string());
}

TEST_F(EventLog, NoCfgFolderAndNoUserFolderShowsTheMessageAndCreatesNothing) {
  std::filesystem::remove_all(root_ / "cfg");
  // The user's own folder cannot be made below a regular file.
  std::ofstream(root_ / "a-file").put('x');
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  // Copied at once, since setenv may invalidate the pointer getenv returned. Afterwards saved
  // serves only to tell a set variable from an unset one.
  const std::string previous = saved ? saved : "";
  setenv("XDG_CONFIG_HOME", (root_ / "a-file" / "config").c_str(), 1);
  RecordingMessageBoxHost boxes;
  EXPECT_FALSE(AppendToEventLog(FormatEventLine("192.168.1.10", "Not alive")));
  LogFirmwareEvent(0xC0A8010A, "Firmware upgrade failed, translate 0/10 bytes");
  // One box for each of the two failed writes; a firmware event reports the failure just as a
  // direct append does.
  ASSERT_EQ(boxes.shown.size(), 2u);
  for (const BoxRequest& box : boxes.shown) {
    EXPECT_EQ(box.text, "syslog.log not exit");
    EXPECT_EQ(box.caption, "Error");
    EXPECT_EQ(box.icon, BoxIcon::Error);
    EXPECT_EQ(box.owner, nullptr);
  }
  // Clearing a log that has no folder is silent, so the number of boxes stays at two.
  ClearEventLog();
  EXPECT_EQ(boxes.shown.size(), 2u);
  EXPECT_FALSE(std::filesystem::exists(root_ / "cfg"));
  if (saved)
    setenv("XDG_CONFIG_HOME", previous.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
}

// In a shared cfg folder another user can plant syslog.log as a link to a file
// of ours, or as a FIFO: the log never writes through it.
TEST_F(EventLog, PlantedLinkOrNonRegularLogIsRefused) {
  // The file the first link leads to. Its content must survive each attempt.
  const std::filesystem::path victim = root_ / "victim";
  struct Case {
    const char* name;
    std::function<void()> plant;
  } cases[] = {
      {"link to a file", [&] { std::filesystem::create_symlink(victim, log()); }},
      {"dangling link", [&] { std::filesystem::create_symlink(root_ / "made-by-us", log()); }},
      {"fifo", [&] { ASSERT_EQ(mkfifo(log().c_str(), 0666), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(victim, std::ios::binary) << "precious\n";
    // Opening a FIFO for writing normally waits for a reader, and there is none here, so the
    // append has to refuse it without blocking.
    c.plant();
    RecordingMessageBoxHost boxes;
    EXPECT_FALSE(AppendToEventLog(FormatEventLine("192.168.1.10", "Not alive")));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "syslog.log not exit");
    std::ifstream in(victim, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "precious\n");
    // Opening the dangling link with creation allowed would make its target, so a missing file
    // proves that the link was not followed.
    EXPECT_FALSE(std::filesystem::exists(root_ / "made-by-us"));
    // This removes the link itself and not its target, which frees the name for the next case.
    std::filesystem::remove(log());
  }
}

TEST_F(EventLog, ViewOpensTheLogPathWithTheDesktopViewer) {
  RecordingLauncher launcher;
  EXPECT_TRUE(ViewEventLog());
  ASSERT_EQ(launcher.launched.size(), 1u);
  // The path is an argument of its own, so no shell quoting is involved.
  EXPECT_EQ(launcher.launched[0], (std::vector<std::string>{"xdg-open", log().string()}));
  // Before the first event the empty log is made, so the viewer has a file.
  EXPECT_TRUE(std::filesystem::exists(log()));
  EXPECT_EQ(std::filesystem::file_size(log()), 0u);
}

TEST_F(EventLog, ViewWithNoFolderForTheLogSaysItIsEmpty) {
  std::filesystem::remove_all(root_ / "cfg");
  std::ofstream(root_ / "a-file").put('x');
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  const std::string previous = saved ? saved : "";
  setenv("XDG_CONFIG_HOME", (root_ / "a-file" / "config").c_str(), 1);
  RecordingLauncher launcher;
  RecordingMessageBoxHost boxes;
  EXPECT_FALSE(ViewEventLog());
  EXPECT_TRUE(launcher.launched.empty());
  ASSERT_EQ(boxes.shown.size(), 1u);
  // With no place for a log, viewing counts as an empty log and gives information, where a failed
  // write gives an error.
  EXPECT_EQ(boxes.shown[0].text, "The log is empty: no event has been logged yet.");
  EXPECT_EQ(boxes.shown[0].icon, BoxIcon::Information);
  if (saved)
    setenv("XDG_CONFIG_HOME", previous.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
}

TEST_F(EventLog, ViewSaysWhenNothingCanShowTheLog) {
  RecordingLauncher launcher;
  RecordingMessageBoxHost boxes;
  const std::string text = "The log could not be opened: " + log().string() +
                           "\nNo program could show it (xdg-open, from xdg-utils, and a text "
                           "viewer are needed).";
  // The opener started, then ended in failure; and no opener at all.
  ASSERT_TRUE(ViewEventLog());
  EXPECT_TRUE(boxes.shown.empty());
  // Runs the failure callback of the first launch, as if the opener had started and then ended
  // badly.
  launcher.failures.at(0)();
  // From here on the launch itself fails, so the box must come within the call, which returns
  // false.
  launcher.result = false;
  EXPECT_FALSE(ViewEventLog());
  ASSERT_EQ(boxes.shown.size(), 2u);
  for (const BoxRequest& box : boxes.shown) {
    EXPECT_EQ(box.text, text);
    EXPECT_EQ(box.caption, "Error");
    EXPECT_EQ(box.icon, BoxIcon::Error);
  }
}

// Two threads append 300 lines each. Every line must arrive whole, in whatever order the threads
// take turns.
TEST_F(EventLog, LinesFromTwoThreadsNeverInterleave) {
  constexpr int kLines = 300;
  // The lines are 45 and 131 bytes long. They share the fixed time stamp and differ from the
  // address on.
  const std::string a = FormatEventLine("192.168.1.10", "Not alive");
  const std::string b = FormatEventLine("10.0.0.1", std::string(99, 'e'));
  auto writer = [](const std::string& line) {
    for (int i = 0; i < kLines; ++i) AppendToEventLog(line);
  };
  std::thread t1(writer, a), t2(writer, b);
  t1.join();
  t2.join();
  std::string text = ReadLog();
  // 300 * (45 + 131) is 52800 bytes, so a lost or partial line shows here. ReadLog sees only the
  // current file, so this total has to stay within kEventLogLimit.
  ASSERT_EQ(text.size(), kLines * (a.size() + b.size()));
  size_t pos = 0, countA = 0, countB = 0;
  // Walks the log line by line. Each position must start one of the two complete lines; anything
  // else is a torn write and ends the test.
  while (pos < text.size()) {
    if (text.compare(pos, a.size(), a) == 0) {
      ++countA;
      pos += a.size();
    } else if (text.compare(pos, b.size(), b) == 0) {
      ++countB;
      pos += b.size();
    } else {
      FAIL() << "broken line at " << pos;
    }
  }
  EXPECT_EQ(countA, size_t{kLines});
  EXPECT_EQ(countB, size_t{kLines});
}

}  // namespace
}  // namespace quorix
