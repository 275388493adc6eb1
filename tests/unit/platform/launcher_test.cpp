/*
 * Checks how outside programs are started: the first test captures argument vectors in a
 * RecordingLauncher, while later ones run real children such as false and touch. A launch reports
 * failure by its return value, and a child that starts but ends badly reports through a callback
 * run from the GUI queue. Children finish in their own time, so those tests poll with a limit. The
 * last test covers the executable path and its scoped override.
 */
#include "platform/launcher.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/exe_path.h"
#include "platform/wnd.h"
#include "support/queued_gui_dispatcher.h"
#include "support/recording_launcher.h"

namespace quorix {
namespace {

TEST(Launcher, RecordingHostSeesTheArgumentVector) {
  RecordingLauncher launcher;
  EXPECT_TRUE(OpenDocument("/tmp/some folder/syslog.log"));
  EXPECT_TRUE(LaunchProgram("viewer", {"a", "b c"}));
  // A refused launch is still recorded, which is why three entries are expected below although the
  // last call returns false.
  launcher.result = false;
  EXPECT_FALSE(OpenDocument("http://10.0.0.1/"));
  ASSERT_EQ(launcher.launched.size(), 3u);
  EXPECT_EQ(launcher.launched[0],
            (std::vector<std::string>{"xdg-open", "/tmp/some folder/syslog.log"}));
  EXPECT_EQ(launcher.launched[1], (std::vector<std::string>{"viewer", "a", "b c"}));
  EXPECT_EQ(launcher.launched[2], (std::vector<std::string>{"xdg-open", "http://10.0.0.1/"}));
}

TEST(Launcher, MissingProgramIsAFailure) {
  EXPECT_FALSE(LaunchProgram("quorix-no-such-program", {}));
  EXPECT_FALSE(LaunchProgram("", {}));
}

TEST(Launcher, AProgramEndingInFailureIsToldOnTheGuiThread) {
  QueuedGuiDispatcher gui;
  std::atomic<int> failed{0};
  ASSERT_TRUE(LaunchProgram("false", {}, [&failed] { ++failed; }));
  // The child is reaped on its own thread; give it a bounded while.
  for (int i = 0; i < 500 && failed == 0; ++i) {
    // The failure callback waits in the queue until it is pumped here, so a loop that only slept
    // would end with the count at 0. With 500 rounds of 10 ms the wait is about five seconds at
    // most.
    gui.RunPending();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(failed, 1);
}

TEST(Launcher, NoOpenerOnThePathFailsAtOnce) {
  std::string pattern = (std::filesystem::temp_directory_path() / "quorix-path-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const char* saved = std::getenv("PATH");
  // The pointer from getenv may not survive setenv, so the old path is copied before PATH is
  // changed.
  const std::string previous = saved ? saved : "";
  setenv("PATH", pattern.c_str(), 1);
  int failed = 0;
  EXPECT_FALSE(OpenDocument("/tmp/syslog.log", [&failed] { ++failed; }));
  setenv("PATH", previous.c_str(), 1);
  EXPECT_EQ(failed, 1);
  std::filesystem::remove_all(pattern);
}

TEST(Launcher, ArgumentsReachTheProgramWithoutAShell) {
  std::string pattern = (std::filesystem::temp_directory_path() / "quorix-run-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path dir = pattern;
  // A shell would split this name at the semicolon into two commands. Passed as one argument, it
  // names a single file with spaces in it.
  const std::filesystem::path literal = dir / "a; touch b";
  ASSERT_TRUE(LaunchProgram("touch", {literal.string()}));
  // The child runs on its own; give it a bounded while to finish.
  for (int i = 0; i < 500 && !std::filesystem::exists(literal); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(std::filesystem::exists(literal));
  EXPECT_FALSE(std::filesystem::exists(dir / "b"));
  std::filesystem::remove_all(dir);
}

TEST(ExecutablePath, IsTheRunningBinaryUnlessOverridden) {
  std::filesystem::path self = ExecutablePath();
  EXPECT_TRUE(self.is_absolute());
  EXPECT_EQ(self.filename(), "platform_test");
  {
    ScopedExecutablePath scoped("/opt/quorix/bin/quorix");
    EXPECT_EQ(ExecutablePath(), "/opt/quorix/bin/quorix");
  }
  EXPECT_EQ(ExecutablePath(), self.string());
}

}  // namespace
}  // namespace quorix
