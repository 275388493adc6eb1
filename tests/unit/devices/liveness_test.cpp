/*
 * Drives the Monitor List's liveness cycle and checks its traces: missed-poll counts, row icons,
 * log lines and desktop notifications. A test makes one tick by hand by calling PollAllMonitored,
 * feeding the replies that should arrive, then calling CheckLiveness; a switch whose reply is left
 * out counts as silent. Other tests run the poll walk in a PollWorker thread, with an injected
 * sleep where timing matters. The fixture swaps in a fixed event log clock, so log text can be
 * compared whole.
 */
#include <condition_variable>
#include <thread>

#include "devices/monitor_ops.h"

#include "devices/discovery.h"
#include "devices/liveness_notice.h"
#include "devices_fixture.h"
#include "settings/define_ecf.h"
#include "support/manual_clock.h"
#include "support/recording_desktop_host.h"

namespace quorix::test {
namespace {

class LivenessTest : public DevicesTest {
 protected:
  void SetUp() override {
    DevicesTest::SetUp();
    // tm_year counts from 1900 and tm_mon from 0, so 126 and 11 appear in the log as 12/18/2026.
    clock_.local.tm_year = 126;
    clock_.local.tm_mon = 11;
    clock_.local.tm_mday = 18;
    clock_.local.tm_hour = 9;
    clock_.local.tm_min = 5;
    clock_.local.tm_sec = 7;
    // The former clock is kept because clock_ dies with the fixture; TearDown puts it back so that
    // the event log is not left pointing at a destroyed object.
    previousClock_ = SetEventLogClock(&clock_);
  }
  void TearDown() override {
    SetEventLogClock(previousClock_);
    DevicesTest::TearDown();
  }
  std::string Log() {
    auto bytes = CfgFolder::Read(cfg_.cfg() / "syslog.log");
    return {bytes.begin(), bytes.end()};
  }
  int Polls(uint32_t ip) {
    int n = 0;
    // The comparison adds 0 or 1, and the kind test leaves out whatever was sent other than by
    // unicast, so only polls addressed to this one switch count.
    for (const auto& s : sender_.Taken()) n += s.kind == SendKind::Unicast && s.ip == ip;
    return n;
  }

  CfgFolder cfg_;
  ManualClock clock_;
  Clock* previousClock_ = nullptr;
};

TEST_F(LivenessTest, SilentSwitchIsMarkedAndLoggedEachTickUntilItAnswers) {
  Monitored(1);
  Monitored(2);
  std::string line = "12/18/2026 09:05:07 10.0.0.1 Not alive \r\n";
  // Switch 1 gets no reply, so its count goes 1 at the poll and 2 at the check's repeat poll in
  // the first pass, then 3 in the second, where it is marked. A marked switch is not polled twice
  // in a tick, which gives 2 + 1 + 1 = 4 polls over the three passes.
  auto pass = [&] {
    PollAllMonitored();
    Feed(Switch(2), Ip(2));  // switch 2 answers every poll
    CheckLiveness();
  };
  pass();
  // The tick polls again a switch that missed one poll, which counts as well.
  EXPECT_EQ(MonitorTable().slot[0].missedPolls, 2u);
  EXPECT_EQ(monitor_.GetItemImage(0), -1);
  pass();
  EXPECT_EQ(MonitorTable().slot[0].missedPolls, 3u);
  EXPECT_EQ(Log(), line);
  EXPECT_EQ(monitor_.GetItemImage(0), kImageNotAlive);
  EXPECT_EQ(MonitorTable().slot[0].aliveState, 2u);
  EXPECT_EQ(monitor_.GetItemImage(1), -1);
  pass();
  EXPECT_EQ(Log(), line + line);
  EXPECT_EQ(Polls(Ip(1)), 4);

  // One reply is enough to take the mark away and zero the count. Coming back writes no log line,
  // so the log still holds the two from before.
  Feed(Switch(1), Ip(1));
  CheckLiveness();
  EXPECT_EQ(Log(), line + line);
  EXPECT_EQ(monitor_.GetItemImage(0), -1);
  EXPECT_EQ(MonitorTable().slot[0].missedPolls, 0u);
  EXPECT_EQ(Cell(monitor_, 0, kMonSystemName), "sw1");
}

// A switch booting by DHCP answers from 0.0.0.0; the kernel delivers it as a
// broadcast. Its record keeps its address, so the poll walk still reaches the
// switches after it.
TEST_F(LivenessTest, ReplyFromANonHostAddressKeepsTheMonitoredAddressAndPollingGoesOn) {
  struct Case {
    uint32_t source;
    bool option4Zero;
  };
  for (Case c : {Case{0, false}, Case{0xFFFFFFFFu, false}, Case{0x7F000001u, false},
                 Case{0xE0000001u, false}, Case{Ip(2), true}}) {
    SCOPED_TRACE(DottedText(c.source) + (c.option4Zero ? " option 4 = 0" : ""));
    // All cases share one fixture, so the tables, the rows and the log are emptied here; otherwise
    // the single expected log line would pile up from case to case.
    ClearDeviceTables();
    monitor_.DeleteAllItems();
    ClearEventLog();
    for (int n = 1; n <= 3; ++n) Monitored(n);
    Reply booting = Switch(2);
    booting.Text(kOptSystemName, "booting");
    if (c.option4Zero) booting.Address(kOptIpAddress, 0);
    Feed(booting, c.source);
    EXPECT_EQ(Column(monitor_, kMonIp),
              (std::vector<std::string>{"10.0.0.1", "10.0.0.2", "10.0.0.3"}));
    EXPECT_EQ(MonitorTable().slot[1].ipAddress, Ip(2));
    EXPECT_EQ(Cell(monitor_, 1, kMonSystemName), "booting");  // the other fields are taken

    // Switch 3 goes silent behind it.
    for (int pass = 0; pass < 2; ++pass) {
      // Two ticks are just enough: switch 3 stands at 2 missed polls after the first and reaches 3
      // in the second, which writes exactly one line.
      PollAllMonitored();
      Feed(Switch(1), Ip(1));
      Feed(Switch(2), Ip(2));
      CheckLiveness();
    }
    EXPECT_EQ(monitor_.GetItemImage(2), kImageNotAlive);
    EXPECT_EQ(Log(), "12/18/2026 09:05:07 10.0.0.3 Not alive \r\n");
    EXPECT_EQ(monitor_.GetItemImage(1), -1);
  }
}

TEST_F(LivenessTest, AnAddressTextFromAMonitorFileCannotAddLogLines) {
  Monitored(1);
  // Only the text is changed, not the numeric address. Carriage return, line feed and tab each
  // become one question mark in the log, so the entry stays on a single line.
  CopyField(MonitorTable().slot[0].ipText, "10.0.0.1\r\n10.0.0.2\t");
  for (int pass = 0; pass < 2; ++pass) {
    PollAllMonitored();
    CheckLiveness();
  }
  EXPECT_EQ(Log(), "12/18/2026 09:05:07 10.0.0.1??10.0.0.2? Not alive \r\n");
}

TEST_F(LivenessTest, PollRequestIsABareHeaderToEachMonitoredSwitch) {
  Monitored(3);
  Monitored(4);
  EXPECT_EQ(PollAllMonitored(), 2);
  auto sent = sender_.Taken();
  ASSERT_EQ(sent.size(), 2u);
  // The writes cover 2 + 10 + 2 + 2 + 4 = 20 bytes, big-endian, with nothing after the header. The
  // polls leave in table order, so switch 3, added first, is sent to first.
  std::vector<uint8_t> expected(kHeaderSize);
  ByteWriter w(expected);
  w.be16(2);
  w.zeros(10);
  w.be16(kCmdPoll);
  w.zeros(2);
  w.be32(kProtocolId);
  EXPECT_EQ(sent[0].bytes, expected);
  EXPECT_EQ(sent[0].ip, Ip(3));
  EXPECT_EQ(sent[1].ip, Ip(4));
}

TEST_F(LivenessTest, EmptyMonitorListSendsAndLogsNothing) {
  EXPECT_EQ(PollAllMonitored(), 0);
  CheckLiveness();
  EXPECT_TRUE(sender_.Taken().empty());
  EXPECT_FALSE(std::filesystem::exists(cfg_.cfg() / "syslog.log"));
}

// A discovery also asks the monitored switches, so it raises the same counter as a poll pass and
// brings a silent switch one step nearer to being marked.
TEST_F(LivenessTest, DiscoveryCountsAPollForEveryMonitoredSwitch) {
  Monitored(1);
  Discover();
  EXPECT_EQ(MonitorTable().slot[0].missedPolls, 1u);
}

TEST_F(LivenessTest, FiveMinsChecksOnlyThatItemRestartsTimer1AndSavesTheSetting) {
  std::string plain =
      "protocol_id=7A3E51C4\r\nbase_port=4E20\r\nmulticast_group=239.255.100.101\r\n"
      "multicast_interface_on_off=1\r\nmulticast_timer_flag=1\r\nstrlen_multi_timer=3\r\n"
      "multicast_timer=125\r\nrefresh_time_len=2\r\nrefresh_time=15";
  CfgFolder::Write(cfg_.cfg() / "define.ecf", BuildDefineEcf(plain, "\r\n"));
  window_.GetMenu()->CheckMenuItem(kCmdRefresh15, true);
  window_.SetTimer(kLivenessTimer, 15000);

  // The menu id is turned into 300 seconds first; that one value then sets the check mark, the
  // timer (in milliseconds, so 300000), the live setting and the file.
  SetRefreshTime(RefreshSecondsForMenu(kCmdRefresh300));

  for (int id : {kCmdRefresh15, kCmdRefresh30, kCmdRefresh60, kCmdRefresh120}) {
    EXPECT_FALSE(window_.GetMenu()->IsChecked(id)) << id;
  }
  EXPECT_TRUE(window_.GetMenu()->IsChecked(kCmdRefresh300));
  EXPECT_EQ(window_.TimerPeriod(kLivenessTimer), 300000);
  EXPECT_EQ(CurrentSettings().refresh_time.load(), 300);
  auto file = CfgFolder::Read(cfg_.cfg() / "define.ecf");
  // Guards the subtraction below, which would wrap on a shorter file. The last two bytes lie
  // outside the enciphered text and are cut before Decipher.
  ASSERT_GE(file.size(), 2u);
  file.resize(file.size() - 2);
  Decipher(file);
  std::string text(file.begin(), file.end());
  // The length entry must follow the value: 15 has two digits and 300 has three, so
  // refresh_time_len goes from 2 to 3 together with refresh_time.
  EXPECT_NE(text.find("refresh_time_len=3\r\nrefresh_time=300"), std::string::npos) << text;
}

// The worker sleeps for this interval between passes, so a zero taken literally would make it poll
// without a pause.
TEST(PollIntervalTest, RefreshTimeZeroFallsBackTo15Seconds) {
  CurrentSettings().refresh_time.store(0);
  EXPECT_EQ(PollInterval(), std::chrono::milliseconds(15000));
  CurrentSettings().refresh_time.store(120);
  EXPECT_EQ(PollInterval(), std::chrono::milliseconds(120000));
}

TEST_F(LivenessTest, WorkerThreadPollsEachPassSleepsTheRefreshTimeAndStops) {
  Monitored(1);
  CurrentSettings().refresh_time.store(0);
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::chrono::milliseconds> waits;
  // Stands in for the real sleep and runs on the worker thread, hence the lock around the vector
  // that the test thread reads. Returning false ends the loop: sizes 1 and 2 return true, size 3
  // returns false.
  PollWorker worker([&](std::chrono::milliseconds d) {
    std::lock_guard<std::mutex> lock(m);
    waits.push_back(d);
    cv.notify_all();
    return waits.size() < 3;  // the third sleep ends the worker
  });
  worker.Start();
  {
    std::unique_lock<std::mutex> lock(m);
    // The predicate also covers a worker that finished its sleeps before this wait began, and the
    // 10 seconds turn a stuck worker into a failure instead of a hang.
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return waits.size() >= 3; }));
  }
  // Stop joins the thread, so waits can be read below without the mutex.
  worker.Stop();
  EXPECT_EQ(worker.Passes(), 3);
  EXPECT_EQ(waits, std::vector<std::chrono::milliseconds>(3, std::chrono::milliseconds(15000)));
  EXPECT_EQ(Polls(Ip(1)), 3);
}

TEST_F(LivenessTest, StopCutsTheRealSleepShort) {
  Monitored(1);
  CurrentSettings().refresh_time.store(300);
  PollWorker worker;
  worker.Start();
  // Waits at most 1000 x 10 ms for the first pass. The worker is then in its 300 s sleep or about
  // to enter it, and Stop has to end it in both cases.
  for (int i = 0; i < 1000 && worker.Passes() == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  worker.Stop();  // joins without waiting out the 300 s
  EXPECT_FALSE(worker.Running());
  EXPECT_EQ(worker.Passes(), 1);
}

TEST_F(LivenessTest, WorkerWalkRacesNoRecordMoves) {
  for (int n = 1; n <= 20; ++n) Monitored(n);
  PollWorker worker([](std::chrono::milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
  });
  worker.Start();
  // The GUI thread copies replies over the records the worker walks, deletes and
  // packs, and adds again, until the worker has walked the table at least once
  // (a loaded machine may start the thread late).
  for (int round = 0; round < 10 || (worker.Passes() < 1 && round < 5000); ++round) {
    for (int n = 1; n <= 20; ++n) Feed(Switch(n), Ip(n));
    monitor_.UserSelect({0, 5});
    DeleteMonitorItems();
    // Each round deletes two rows and adds two, so the list stays at 20. The numbers are fresh
    // every time (100 and 101, then 102 and 103), so no addition is refused as a duplicate.
    Monitored(100 + 2 * round);
    Monitored(101 + 2 * round);
    NotePollAll();
    CheckLiveness();
  }
  worker.Stop();
  EXPECT_GE(worker.Passes(), 1);
  EXPECT_EQ(monitor_.GetItemCount(), 20);
}

// One desktop notification per change of state: the tick that first marks the
// switch, and the reply that brings it back, however the reply finds it.
TEST_F(LivenessTest, NotifiesOncePerChangeOfStateNotPerTick) {
  struct Case {
    const char* name;
    int from;  // the address the answer comes from
    uint16_t major;
    const char* back;  // named as the answer tells
  };
  const Case cases[] = {
      {"by its address", 1, 2, "sw1 (10.0.0.1) answers again"},
      {"by its MAC from a new address", 9, 2, "sw1 (10.0.0.9) answers again"},
      {"with a version 1 reply, whose options are not read", 1, 1, "10.0.0.1 answers again"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearDeviceTables();
    monitor_.DeleteAllItems();
    RecordingDesktopHost desktop;
    Monitored(1);
    // The second tick marks the switch; ticks three to five find it already marked and must stay
    // quiet.
    for (int tick = 0; tick < 5; ++tick) {
      PollAllMonitored();
      CheckLiveness();
    }
    ASSERT_EQ(desktop.notifications, std::vector<std::string>{"10.0.0.1 is not answering"});
    Reply answer = Switch(1);
    answer.major = c.major;
    Feed(answer, Ip(c.from));
    // The reply comes before the poll here, so the count starts each tick from zero, ends at 2 and
    // does not reach the 3 that marks a switch.
    for (int tick = 0; tick < 3; ++tick) {
      Feed(Switch(1), Ip(1));
      PollAllMonitored();
      CheckLiveness();
    }
    EXPECT_EQ(desktop.notifications,
              (std::vector<std::string>{"10.0.0.1 is not answering", c.back}));
  }
}

TEST(LivenessNotice, NamesTheSwitchOnOneLine) {
  DeviceRecord r{};
  CopyField(r.ipText, "10.0.0.5");
  // Each control character becomes one space, so the line break gives two and the escape character
  // one. With an empty name the address stands alone, without brackets.
  CopyField(r.systemName, "Edge\r\nfake\x1b[1m");
  EXPECT_EQ(NotAnsweringText(r), "Edge  fake [1m (10.0.0.5) is not answering");
  CopyField(r.systemName, "");
  EXPECT_EQ(AnswersAgainText(r), "10.0.0.5 answers again");
}

}  // namespace
}  // namespace quorix::test
