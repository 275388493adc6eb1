// quorix-cli serve with 8,192 simulated switches on its own network (16
// simulators of 512 on the PC's /16), all in its Monitor List, with the /16 also
// given as a --target so that each round's discovery brings every switch's
// answer at once beside its polls. serve watches 256 of the Monitor List (its
// bound) and finds the other 7,936 by their answers, so each round's burst on the
// socket is all 8,192 answers beside 8,192 polls' answers. Prints, for each 15 s period, the
// most switches seen down, the UDP receive-buffer drops before and after, and the state changes
// (false downs: every switch answers) over the run. Runs QUORIX_BIG_SITE_MINUTES minutes (default
// 3). Fails only when the run breaks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "lab/cli/http_client.h"
#include "lab/cli/lab_faces.h"
#include "lab/devices/lab_app.h"
#include "protocol/text_codec.h"
#include "watch/poller.h"

namespace quorix::lab {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using Clock = std::chrono::steady_clock;

constexpr int kPort = 19571;
constexpr int kSims = 16;
constexpr int kPerSim = 512;
constexpr int kPeriodSeconds = 15;

double Minutes() {
  const char* text = std::getenv("QUORIX_BIG_SITE_MINUTES");
  const double m = text != nullptr ? std::atof(text) : 3.0;
  return std::clamp(m, 1.0, 240.0);
}

// Simulator i: 10.77.(16 + 2i).1 onward, 512 hosts.
uint32_t FirstIp(int i) {
  return (10u << 24) | (77u << 16) | (static_cast<uint32_t>(16 + 2 * i) << 8) | 1u;
}

// The value of the sample line that starts with prefix; -1 when absent.
long Sample(const std::string& metrics, const std::string& prefix) {
  const size_t at = metrics.find("\n" + prefix);
  if (at == std::string::npos) return -1;
  const size_t space = metrics.find(' ', at + 1 + prefix.size());
  return space == std::string::npos ? -1 : std::atol(metrics.c_str() + space + 1);
}

// The sum of every switch's state changes.
long StateChanges(const std::string& metrics) {
  long sum = 0;
  std::istringstream lines(metrics);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("quorix_switch_state_changes_total{", 0) != 0) continue;
    sum += std::atol(line.c_str() + line.rfind(' ') + 1);
  }
  return sum;
}

TEST(ServeBigSiteBench, EightThousandSwitchesOnServesOwnNetwork) {
  std::vector<std::unique_ptr<Simulator>> sims;
  std::vector<uint32_t> listed;
  for (int i = 0; i < kSims; ++i) {
    sims.push_back(std::make_unique<Simulator>(
        "sw" + std::to_string(i + 1),
        std::vector<std::string>{"--count", std::to_string(kPerSim), "--first-ip",
                                 DottedText(FirstIp(i)), "--prefix", "16", "--set", "reply=unicast",
                                 "--add-addresses", "eth0", "--quiet", "--run-seconds",
                                 std::to_string(static_cast<int>(Minutes() * 60) + 600)},
        false));
    ASSERT_TRUE(sims.back()->running()) << i;
    for (int k = 0; k < kPerSim; ++k) listed.push_back(FirstIp(i) + static_cast<uint32_t>(k));
  }
  WriteMonitorFile(listed);
  const size_t total = listed.size();

  std::printf(
      "serve, %zu switches on its own /16 (Monitor List and an on-link --target), "
      "%d s period, %.0f min\n",
      total, kPeriodSeconds, Minutes());
  const long dropsAtStart = ReceiveBufferDrops();
  ServeProcess serve(kPort, kPeriodSeconds, {"--target", "10.77.0.0/16"});
  const auto started = Clock::now();
  ASSERT_TRUE(serve.Ready()) << serve.process.OutSoFar();
  // Every switch it can watch up (the found ones after their second discovery):
  // the start of the measured run.
  const long watchable = static_cast<long>(std::min(total, 256 + Poller::kMaxFound));
  std::string metrics;
  for (auto until = Clock::now() + seconds(120); Clock::now() < until;) {
    metrics = Get(kPort, "/metrics").body;
    if (Sample(metrics, "quorix_switches{state=\"up\"}") >= watchable) break;
    std::this_thread::sleep_for(seconds(1));
  }
  ASSERT_GE(Sample(metrics, "quorix_switches{state=\"up\"}"), 0) << serve.process.OutSoFar();
  std::printf("  start: %ld of %ld watchable up (%ld down) %.0f s after serve started\n",
              Sample(metrics, "quorix_switches{state=\"up\"}"), watchable,
              Sample(metrics, "quorix_switches{state=\"down\"}"),
              std::chrono::duration<double>(Clock::now() - started).count());
  const long drops0 = ReceiveBufferDrops();
  const long changes0 = StateChanges(metrics);
  const auto t0 = Clock::now();
  const auto end = t0 + milliseconds(static_cast<long long>(Minutes() * 60000));
  long worst = 0;
  int periods = 0;
  while (Clock::now() < end) {
    // A down shows until the next round's answer: scrapes 3 s apart see each one.
    long most = 0, up = 0;
    const auto periodEnd = Clock::now() + seconds(kPeriodSeconds);
    while (Clock::now() < periodEnd) {
      std::this_thread::sleep_for(seconds(3));
      HttpReply r = Get(kPort, "/metrics");
      ASSERT_EQ(r.status, 200) << serve.process.OutSoFar();
      most = std::max(most, Sample(r.body, "quorix_switches{state=\"down\"}"));
      ASSERT_GE(most, 0) << "no count of down switches in /metrics";
      up = Sample(r.body, "quorix_switches{state=\"up\"}");
      metrics = std::move(r.body);
    }
    worst = std::max(worst, most);
    std::printf("  period %3d: at most %ld switches down, %ld up, RcvbufErrors %+ld so far\n",
                ++periods, most, up, ReceiveBufferDrops() - drops0);
    std::fflush(stdout);
  }
  const long changes = StateChanges(metrics) - changes0;
  const long drops1 = ReceiveBufferDrops();
  std::printf(
      "  RcvbufErrors: %ld at serve's start, %ld after its first round, %ld at the end (%+ld over "
      "the run)\n"
      "  false downs over %.1f min: %ld state changes (a down and its recovery are 2); worst "
      "period %ld down\n",
      dropsAtStart, drops0, drops1, drops1 - drops0,
      std::chrono::duration<double>(Clock::now() - t0).count() / 60.0, changes, worst);
  serve.Stop();
}

}  // namespace
}  // namespace quorix::lab
