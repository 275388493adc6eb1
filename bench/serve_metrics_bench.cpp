// serve's /metrics for 1,024 and 10,000 answered switches: a scrape between two
// rounds (every switch's lines kept) and the first after a round (every
// switch's last answer changed, so all its lines are made anew).
#include <benchmark/benchmark.h>

#include <string>

#include "cli/serve_metrics.h"
#include "protocol/mgmt.h"
#include "watch/poller.h"

namespace {

using namespace quorix;
using std::chrono::milliseconds;
using std::chrono::seconds;

// The MAC text is always twelve digits: for 0x0A640001 (174325761) the sum is 274325761, and
// dropping its first digit leaves "74325761" after "0251". Neighbouring addresses thus get
// distinct MACs and names.
ManagementReply Answer(uint32_t ip) {
  ManagementReply reply;
  reply.command = kReplyDiscovery;
  DeviceRecord& r = reply.record;
  const std::string mac = "0251" + std::to_string(100000000 + ip).substr(1);
  const std::string name = "switch-" + std::to_string(ip & 0xFFFF);
  // copy() writes no terminating null, so the limit leaves each field's last byte unwritten.
  mac.copy(r.macText, sizeof r.macText - 1);
  name.copy(r.systemName, sizeof r.systemName - 1);
  std::string("QS-2400").copy(r.productName, sizeof r.productName - 1);
  std::string("building 4, rack 12").copy(r.location, sizeof r.location - 1);
  r.versionMajor = 2;
  r.versionMinor = 1;
  return reply;
}

struct Site {
  Poller poller{seconds(15), seconds(3)};
  std::vector<ManagementReply> answers;
  PollClock::time_point t{seconds(50)};
  double unix = 1766000000;

  explicit Site(int count) {
    // Set before the list and the first replies, so no text reaches the poller ahead of it.
    poller.onTextsChanged = cli::MakeSwitchLabels;
    std::vector<Poller::Listed> listed;
    for (int i = 0; i < count; ++i)
      listed.push_back({0x0A640001u + static_cast<uint32_t>(i), "", ""});
    poller.SetListed(listed);
    // Same order as the list: Round() pairs answers[i] with the address 0x0A640001 + i.
    for (const auto& l : listed) answers.push_back(Answer(l.ip));
    Round();
  }
  // One full round on a made-up clock, with no waiting: the first starts at 50 s, is answered at
  // 50.003 s and closes at 53 s; the next starts at 65 s. The 3 s and 15 s steps match the
  // poller's constructor arguments.
  void Round() {
    poller.Due(t);
    for (size_t i = 0; i < answers.size(); ++i)
      poller.OnReply(answers[i], 0x0A640001u + static_cast<uint32_t>(i), t + milliseconds(3), unix);
    poller.Due(t + seconds(3));
    t += seconds(15);
    unix += 15;
  }
};

void BM_ScrapeBetweenRounds(benchmark::State& state) {
  Site site(static_cast<int>(state.range(0)));
  cli::MetricsInput in;
  cli::MetricsRenderer renderer;
  site.poller.TakeSamples(in.poller);
  // Untimed first render, so the loop measures only scrapes that find the renderer's lines already
  // made.
  renderer.Render(in, "1.17", cli::MetricsFormat::OpenMetrics);
  size_t bytes = 0;
  for (auto _ : state) {
    site.poller.TakeSamples(in.poller);
    std::string out = renderer.Render(in, "1.17", cli::MetricsFormat::OpenMetrics);
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["KiB"] = static_cast<double>(bytes) / 1024;
}

void BM_ScrapeAfterARound(benchmark::State& state) {
  Site site(static_cast<int>(state.range(0)));
  cli::MetricsInput in;
  cli::MetricsRenderer renderer;
  for (auto _ : state) {
    // Feeding the replies stays off the clock; taking the samples and rendering are timed.
    state.PauseTiming();
    site.Round();
    state.ResumeTiming();
    site.poller.TakeSamples(in.poller);
    std::string out = renderer.Render(in, "1.17", cli::MetricsFormat::OpenMetrics);
    benchmark::DoNotOptimize(out);
  }
}

BENCHMARK(BM_ScrapeBetweenRounds)->Arg(1024)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrapeAfterARound)->Arg(1024)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
