// serve's status page for 1,024 and 10,000 switches, each with a day of rounds
// every 15 s (one in ten down for an hour, one in fifty flapping): the whole
// page, a filter that keeps one in a hundred, and the rows sorted by availability.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "cli/serve_page.h"
#include "watch/poller.h"

namespace {

using namespace quorix;
using std::chrono::seconds;

const auto kStart = PollClock::time_point(std::chrono::hours(100000));

PollerSnapshot Fleet(int n) {
  PollerSnapshot snap;
  snap.period = seconds(15);
  snap.switches.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    WatchedSwitch s;
    s.ip = 0x0A000000u + static_cast<uint32_t>(i) + 1;
    char text[64];
    std::snprintf(text, sizeof text, "02510a%06x", i);
    s.mac = text;
    std::snprintf(text, sizeof text, "switch-%05d", i);
    s.name = text;
    s.product = "QS-2400";
    s.location = "hall " + std::to_string(i % 40) + " rack " + std::to_string(i % 17);
    s.lastAnswerUnixSeconds = 1.8e9;
    s.roundTripSeconds = 0.0012;
    for (int round = 0; round < 5760; ++round) {
      bool up = true;
      if (i % 10 == 0) up = round / 240 != 9;
      if (i % 50 == 1) up = round % 37 != 0;
      s.history.Record(kStart + seconds(15) * round + seconds(3), up, snap.period);
    }
    s.state = SwitchState::Up;
    snap.switches.push_back(std::move(s));
  }
  return snap;
}

void Render(benchmark::State& state, const char* query) {
  static PollerSnapshot fleet[2] = {Fleet(1024), Fleet(10000)};
  const PollerSnapshot& snap = fleet[state.range(0) == 1024 ? 0 : 1];
  cli::StatusPageView view = cli::ParsePageQuery(query);
  view.now = kStart + std::chrono::hours(24);
  view.unixNow = 1.8e9;
  size_t bytes = 0;
  for (auto _ : state) {
    std::string page = cli::RenderStatusPage(snap, "bench", view);
    bytes = page.size();
    benchmark::DoNotOptimize(page.data());
  }
  state.counters["page_bytes"] = static_cast<double>(bytes);
}

void BM_StatusPage(benchmark::State& s) {
  Render(s, "");
}
void BM_StatusPageFiltered(benchmark::State& s) {
  Render(s, "filter=rack+16&state=up");
}
void BM_StatusPageByAvailability(benchmark::State& s) {
  Render(s, "sort=availability");
}

// What the poller's snapshot costs a request: every switch copied, its history too.
void BM_SnapshotCopy(benchmark::State& state) {
  static PollerSnapshot fleet = Fleet(10000);
  for (auto _ : state) {
    std::vector<WatchedSwitch> copy = fleet.switches;
    benchmark::DoNotOptimize(copy.data());
  }
  state.counters["history_bytes"] = sizeof(SwitchHistory);
  state.counters["switch_bytes"] = sizeof(WatchedSwitch);
}

BENCHMARK(BM_SnapshotCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatusPage)->Arg(1024)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatusPageFiltered)->Arg(1024)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatusPageByAvailability)->Arg(1024)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
