// Desktop notifications of a monitored switch's liveness, through a session bus
// of the test's own with its own notification service: a switch that goes
// silent gives one notification however many ticks find it silent, and its
// return one more.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "devices/device_tables.h"
#include "devices/liveness.h"
#include "devices/liveness_notice.h"
#include "devices/row_display.h"
#include "lab/devices/lab_app.h"
#include "qt/qt_desktop_host.h"
#include "res/main_window.h"

extern char** environ;

namespace quorix::lab {
namespace {

// The notification service, started on this test's session bus.
class NotificationSink {
 public:
  explicit NotificationSink(std::filesystem::path lines) : lines_(std::move(lines)) {
    const std::string path = lines_.string();
    std::vector<std::string> args = {QUORIX_SINK_BIN, path, "120"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
    for (int i = 0; i < 100 && pid_ > 0 && !std::filesystem::exists(path + ".ready"); ++i)
      usleep(50'000);
  }
  ~NotificationSink() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  bool ready() const { return std::filesystem::exists(lines_.string() + ".ready"); }
  std::vector<std::string> Lines() const {
    std::vector<std::string> out;
    std::ifstream in(lines_);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

 private:
  std::filesystem::path lines_;
  pid_t pid_ = -1;
};

std::unique_ptr<Simulator> Switch() {
  return std::make_unique<Simulator>(
      "sw1", std::vector<std::string>{"--count", "1", "--first-ip", "10.77.1.1", "--prefix", "16"});
}

TEST(NotifyLab, OneSilentSwitchGivesOneNotificationAndItsReturnOneMore) {
  ASSERT_FALSE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
      << "run me on a session bus of my own (dbus-run-session)";
  static int argc = 1;
  static char name[] = "notify_lab";
  static char* argv[] = {name, nullptr};
  QCoreApplication qt(argc, argv);
  QCoreApplication::setApplicationName(QString::fromLatin1(kMainWindowTitle));

  LabApp app;
  QtDesktopHost desktop;
  // With no notification service on the bus a notification is dropped at once:
  // nothing starts one, and none arrives once one runs.
  desktop.Notify("nobody listens");
  NotificationSink sink(app.root() / "notifications.txt");
  ASSERT_TRUE(sink.ready()) << "the notification service did not start";

  auto sw = Switch();
  ASSERT_TRUE(sw->running());
  app.DiscoverAndWait();
  ASSERT_EQ(app.discovery().GetItemCount(), 1);
  SelectOnly(app.discovery(), 0);
  app.window().Click(kIdAddToMonitorButton);
  ASSERT_EQ(app.monitor().GetItemCount(), 1);
  const std::string down = NotAnsweringText(MonitorTable().slot[0]);
  const std::string up = AnswersAgainText(MonitorTable().slot[0]);

  // The poll worker's passes and timer 1, by hand: marked at the third, logged
  // again at every tick after it.
  sw->Stop();
  auto rounds = [&](int n) {
    for (int round = 0; round < n; ++round) {
      PollAllMonitored();
      app.Pump(milliseconds(300));
      app.window().FireTimer(kLivenessTimer);
      app.Pump(milliseconds(100));
    }
  };
  rounds(6);
  ASSERT_EQ(app.monitor().GetItemImage(0), kImageNotAlive);
  app.PumpUntil([&] { return !sink.Lines().empty(); }, milliseconds(3000));
  EXPECT_EQ(sink.Lines(), std::vector<std::string>{down});

  sw = Switch();
  ASSERT_TRUE(sw->running());
  rounds(3);
  EXPECT_NE(app.monitor().GetItemImage(0), kImageNotAlive);
  app.PumpUntil([&] { return sink.Lines().size() >= 2; }, milliseconds(3000));
  EXPECT_EQ(sink.Lines(), (std::vector<std::string>{down, up}));
}

}  // namespace
}  // namespace quorix::lab
