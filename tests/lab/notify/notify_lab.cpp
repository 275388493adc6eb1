// Desktop notifications through a session bus of the test's own: a monitored
// switch's liveness gives one notification each way; a notification service
// that only ships a service file is started on demand; and a session bus that
// hangs never holds the GUI thread, its notifications arriving once it answers.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devices/device_tables.h"
#include "devices/liveness.h"
#include "devices/liveness_notice.h"
#include "devices/row_display.h"
#include "lab/devices/lab_app.h"
#include "lab/notify/session_bus.h"
#include "qt/qt_desktop_host.h"
#include "res/main_window.h"

namespace quorix::lab {
namespace {

using Lines = std::vector<std::string>;

Lines ReadLines(const std::filesystem::path& file) {
  Lines out;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Runs Qt's event loop until done() or the time is up.
bool PumpQt(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  QElapsedTimer clock;
  clock.start();
  for (int round = 0; round < 100'000 && clock.elapsed() < limit.count(); ++round) {
    if (done()) return true;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    usleep(2'000);
  }
  return done();
}

// The notification service, whoever starts it: its process id is in the ready
// file, and it is ended with the test.
class SinkLines {
 public:
  explicit SinkLines(std::filesystem::path lines) : lines_(std::move(lines)) {}
  ~SinkLines() {
    std::ifstream in(ready());
    pid_t pid = 0;
    if (in >> pid && pid > 0) kill(pid, SIGTERM);
    if (started_ > 0) waitpid(started_, nullptr, 0);
  }
  std::vector<std::string> Exec() const { return {QUORIX_SINK_BIN, lines_.string(), "60"}; }
  // Started by the test itself, on the bus of DBUS_SESSION_BUS_ADDRESS.
  bool Start() {
    std::vector<std::string> args = Exec();
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&started_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) started_ = -1;
    for (int i = 0; i < 100 && started_ > 0 && !Ready(); ++i) usleep(50'000);
    return Ready();
  }
  bool Ready() const { return std::filesystem::exists(ready()); }
  Lines Get() const { return ReadLines(lines_); }

 private:
  std::filesystem::path ready() const { return lines_.string() + ".ready"; }
  std::filesystem::path lines_;
  pid_t started_ = -1;
};

QCoreApplication& Qt() {
  static int argc = 1;
  static char name[] = "notify_lab";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* qt = [] {
    auto* app = new QCoreApplication(argc, argv);
    QCoreApplication::setApplicationName(QString::fromLatin1(kMainWindowTitle));
    return app;
  }();
  return *qt;
}

std::unique_ptr<Simulator> Switch() {
  return std::make_unique<Simulator>(
      "sw1", std::vector<std::string>{"--count", "1", "--first-ip", "10.77.1.1", "--prefix", "16"});
}

TEST(NotifyLab, OneSilentSwitchGivesOneNotificationAndItsReturnOneMore) {
  LabApp app;
  SessionBus bus(app.root() / "session");
  ASSERT_TRUE(bus.running());
  Qt();
  QtDesktopHost desktop;
  // With no notification service on the bus, nor one it can start, a
  // notification is dropped: none arrives once one runs.
  desktop.Notify("nobody listens");
  PumpQt([] { return false; }, std::chrono::milliseconds(300));
  SinkLines sink(app.root() / "notifications.txt");
  ASSERT_TRUE(sink.Start()) << "the notification service did not start";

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
  PumpQt([&] { return !sink.Get().empty(); }, std::chrono::milliseconds(3000));
  EXPECT_EQ(sink.Get(), Lines{down});

  sw = Switch();
  ASSERT_TRUE(sw->running());
  rounds(3);
  EXPECT_NE(app.monitor().GetItemImage(0), kImageNotAlive);
  PumpQt([&] { return sink.Get().size() >= 2; }, std::chrono::milliseconds(3000));
  EXPECT_EQ(sink.Get(), (Lines{down, up}));
}

class NotifyBusLab : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorix-bus-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    bus_ = std::make_unique<SessionBus>(root_);
    sink_ = std::make_unique<SinkLines>(root_ / "notifications.txt");
    Qt();
  }
  void TearDown() override {
    sink_.reset();
    bus_.reset();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  std::filesystem::path root_;
  std::unique_ptr<SessionBus> bus_;
  std::unique_ptr<SinkLines> sink_;
};

// Notification daemons often ship only a D-Bus service file: nothing runs
// until the first call, which the bus starts the service for.
TEST_F(NotifyBusLab, ServiceTheBusStartsOnDemandGetsTheNotifications) {
  bus_->AddService(kNotificationService, sink_->Exec());
  ASSERT_TRUE(bus_->running());
  QtDesktopHost desktop;
  desktop.Notify("192.168.1.10 does not answer");
  desktop.Notify("192.168.1.10 answers again");
  PumpQt([&] { return sink_->Get().size() >= 2; }, std::chrono::milliseconds(10'000));
  EXPECT_TRUE(sink_->Ready()) << "the bus did not start the service";
  EXPECT_EQ(sink_->Get(), (Lines{"192.168.1.10 does not answer", "192.168.1.10 answers again"}));
}

// A frozen bus daemon answers nothing: not the hello of a first connection,
// not a call. Each notification returns at once; the event loop keeps
// turning; the notifications arrive once the bus answers again. The figures
// are printed: how long the notifications held this thread, and the longest
// the event loop waited for a turn meanwhile.
TEST_F(NotifyBusLab, HungBusNeverHoldsTheGuiThread) {
  ASSERT_TRUE(bus_->running());
  ASSERT_TRUE(sink_->Start());
  QtDesktopHost desktop;
  auto frozen = [&](const std::string& round, const Lines& summaries) {
    bus_->Stop();
    const size_t before = sink_->Get().size();
    QElapsedTimer held;
    held.start();
    for (const std::string& s : summaries) desktop.Notify(s);
    const qint64 heldNs = held.nsecsElapsed();
    // A timer of 10 ms, measured while the bus stays frozen for a second.
    QElapsedTimer turn;
    qint64 longestMs = 0;
    int turns = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
      longestMs = std::max(longestMs, turn.restart());
      ++turns;
    });
    turn.start();
    tick.start(10);
    PumpQt([] { return false; }, std::chrono::milliseconds(1000));
    tick.stop();
    std::printf(
        "figure: %s: %zu notifications held the GUI thread %.3f ms; event loop: %d "
        "turns, longest wait %lld ms (timer 10 ms)\n",
        round.c_str(), summaries.size(), static_cast<double>(heldNs) / 1e6, turns,
        static_cast<long long>(longestMs));
    EXPECT_EQ(sink_->Get().size(), before) << round << ": the bus was not frozen";
    bus_->Continue();
  };

  const Lines first = {"10.0.0.1 down", "10.0.0.2 down", "10.0.0.3 down", "10.0.0.4 down"};
  frozen("first connection", first);
  PumpQt([&] { return sink_->Get().size() >= 4; }, std::chrono::milliseconds(30'000));
  EXPECT_EQ(sink_->Get(), first);

  const Lines again = {"10.0.0.1 up", "10.0.0.2 up", "10.0.0.3 up", "10.0.0.4 up"};
  frozen("connected", again);
  PumpQt([&] { return sink_->Get().size() >= 8; }, std::chrono::milliseconds(10'000));
  Lines all = first;
  all.insert(all.end(), again.begin(), again.end());
  EXPECT_EQ(sink_->Get(), all);
}

}  // namespace
}  // namespace quorix::lab
