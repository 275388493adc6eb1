// quorix-cli serve's figures in the lab: 1,024 simulated switches on 4 subnets at
// a 15 s period: the time of a scrape of /metrics (goal under 10 ms), its resident
// memory (under 16 MB) and CPU (under 0.5 % of a core), beside poll --once of the
// same switches. Then a routed site of 10,000 switches (20 simulators of 500
// behind the lab's switch nodes) named one by one, beside 1,024 of them: scrape
// (goal: median under 5 ms), memory (under 24 MB), CPU (under 0.5 %). Prints
// figures; fails only when a run itself breaks.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "lab/cli/cli_process.h"
#include "lab/cli/http_client.h"
#include "lab/devices/lab_app.h"
#include "lab/support/lab_support.h"

namespace quorix::lab {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using Clock = std::chrono::steady_clock;

constexpr int kPort = 19564;
constexpr int kSubnets = 4;

// Under the sanitizers (QUORIX_BENCH_ROUNDS=1) the figures mean nothing: 64
// switches and one period exercise the same paths.
bool Short() {
  const char* rounds = std::getenv("QUORIX_BENCH_ROUNDS");
  return rounds != nullptr && std::string(rounds) == "1";
}
int PerSubnet() {
  return Short() ? 16 : 256;
}
int Periods() {
  return Short() ? 1 : 4;
}

// Subnet i: 10.77.(2 + 2i).0/23, its switches from .1 on.
std::string FirstIp(int i) {
  return "10.77." + std::to_string(2 + 2 * i) + ".1";
}
std::string Range(int i) {
  return "10.77." + std::to_string(2 + 2 * i) + ".0/23";
}

// user and system seconds and resident KiB of a process, from /proc.
std::pair<double, double> UserSystemSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string f;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> f; ++i) {
    if (i == 14) utime = std::stoull(f);
    if (i == 15) stime = std::stoull(f);
  }
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  return {static_cast<double>(utime) / tick, static_cast<double>(stime) / tick};
}
double CpuSeconds(pid_t pid) {
  const auto [user, system] = UserSystemSeconds(pid);
  return user + system;
}

long StatusKb(pid_t pid, const std::string& key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(key + ":", 0) == 0) return std::atol(line.c_str() + key.size() + 1);
  }
  return 0;
}

size_t CountLines(const std::string& text, const std::string& prefix, const std::string& suffix) {
  size_t n = 0;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    n += line.rfind(prefix, 0) == 0 && line.ends_with(suffix);
  }
  return n;
}

TEST(ServeBench, AThousandSwitchesOnFourSubnetsBesidePollOnce) {
  std::vector<std::unique_ptr<Simulator>> sims;
  for (int i = 0; i < kSubnets; ++i) {
    sims.push_back(std::make_unique<Simulator>(
        "sw" + std::to_string(i + 1),
        std::vector<std::string>{"--count", std::to_string(PerSubnet()), "--first-ip", FirstIp(i),
                                 "--prefix", "23", "--set", "reply=unicast", "--add-addresses",
                                 "eth0", "--quiet"},
        false));
    ASSERT_TRUE(sims.back()->running());
  }
  const size_t total = static_cast<size_t>(kSubnets * PerSubnet());

  std::vector<std::string> args = {"serve",       "--listen", "127.0.0.1:" + std::to_string(kPort),
                                   "--interval",  "15",       "--monitor-file",
                                   "/nonexistent"};
  for (int i = 0; i < kSubnets; ++i) args.insert(args.end(), {"--target", Range(i)});
  CliProcess serve(args);
  // Every switch found and up: the first round's answers.
  std::string metrics;
  for (auto until = Clock::now() + seconds(40); Clock::now() < until;) {
    metrics = Get(kPort, "/metrics").body;
    if (CountLines(metrics, "quorix_switch_up{", "} 1") == total) break;
    std::this_thread::sleep_for(milliseconds(500));
  }
  ASSERT_EQ(CountLines(metrics, "quorix_switch_up{", "} 1"), total) << serve.OutSoFar();

  // CPU over whole periods, with one scrape a period as Prometheus would.
  const pid_t pid = serve.Pid();
  const double cpu0 = CpuSeconds(pid);
  const auto t0 = Clock::now();
  for (int p = 0; p < Periods(); ++p) {
    std::this_thread::sleep_for(seconds(15));
    Get(kPort, "/metrics");
  }
  const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  const double cpuPercent = 100.0 * (CpuSeconds(pid) - cpu0) / wall;
  const long rssKb = StatusKb(pid, "VmRSS"), peakKb = StatusKb(pid, "VmHWM");

  // Scrapes one after another: from the connection to the last byte.
  std::vector<double> ms;
  size_t bytes = 0;
  for (int i = 0; i < 50; ++i) {
    const auto s = Clock::now();
    HttpReply r = Get(kPort, "/metrics");
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - s).count());
    ASSERT_EQ(r.status, 200);
    bytes = r.body.size();
  }
  std::sort(ms.begin(), ms.end());
  const auto pageStart = Clock::now();
  HttpReply page = Get(kPort, "/");
  const double pageMs = std::chrono::duration<double, std::milli>(Clock::now() - pageStart).count();
  ASSERT_EQ(page.status, 200);
  serve.Signal(SIGTERM);
  CliResult served = serve.Wait(seconds(10));
  EXPECT_EQ(served.status, 0) << served.err;

  // The reference: one poll --once of the same switches (named one by one).
  std::vector<std::string> poll = {"poll", "--once", "--format", "csv"};
  for (int i = 0; i < kSubnets; ++i) {
    for (int k = 0; k < PerSubnet(); ++k) {
      const int host = 1 + k;  // .1 to .256 of the /23: x.(2+2i).1 ... x.(3+2i).0
      poll.push_back("10.77." + std::to_string(2 + 2 * i + host / 256) + "." +
                     std::to_string(host % 256));
    }
  }
  CliResult once = RunCli(poll, "", seconds(60));
  EXPECT_EQ(once.status, 0) << once.err;
  const size_t alive = CountLines(once.out, "10.77.", ",alive\r");

  std::printf(
      "serve, %zu switches on %d subnets (--target of 4 ranges of /23), 15 s period:\n"
      "  scrape of /metrics  median %.2f ms, 90th %.2f ms, max %.2f ms, %zu KiB (goal under 10 "
      "ms)\n"
      "  status page         %.2f ms, %zu KiB\n"
      "  resident memory     %.1f MiB now, %.1f MiB peak (goal under 16 MB)\n"
      "  CPU                 %.3f %% of a core over %.0f s, one scrape a period (goal under 0.5 "
      "%%)\n"
      "poll --once of the same %zu switches (reference):\n"
      "  %zu alive, run time %.2f s, CPU %.2f s, peak RSS %.1f MiB\n",
      total, kSubnets, ms[ms.size() / 2], ms[ms.size() * 9 / 10], ms.back(), bytes / 1024, pageMs,
      page.body.size() / 1024, rssKb / 1024.0, peakKb / 1024.0, cpuPercent, wall, total, alive,
      once.seconds, once.cpuSeconds, once.maxRssKb / 1024.0);
}

// The routed site: simulator i answers for 10.(100 + i).0.1 onward, reached
// through its node's 10.77.1.(i + 1): one neighbour each, as behind a router.
constexpr int kRoutedSims = 20;
int RoutedPerSim() {
  return Short() ? 4 : 500;
}
std::string RoutedIp(int sim, int k) {
  const int host = 1 + k;
  return "10." + std::to_string(100 + sim) + "." + std::to_string(host / 256) + "." +
         std::to_string(host % 256);
}

double Percentile(std::vector<double> ms, double p) {
  std::sort(ms.begin(), ms.end());
  return ms[std::min(ms.size() - 1, static_cast<size_t>(p * static_cast<double>(ms.size())))];
}

// serve watching total switches of the routed site given as --target each.
void RunRoutedSite(int total) {
  std::vector<std::string> args = {"serve",       "--listen", "127.0.0.1:" + std::to_string(kPort),
                                   "--interval",  "15",       "--monitor-file",
                                   "/nonexistent"};
  for (int n = 0; n < total; ++n)
    args.insert(args.end(), {"--target", RoutedIp(n % kRoutedSims, n / kRoutedSims)});
  CliProcess serve(args);
  std::string metrics;
  for (auto until = Clock::now() + seconds(60); Clock::now() < until;) {
    metrics = Get(kPort, "/metrics").body;
    if (CountLines(metrics, "quorix_switch_up{", "} 1") == static_cast<size_t>(total)) break;
    std::this_thread::sleep_for(milliseconds(500));
  }
  ASSERT_EQ(CountLines(metrics, "quorix_switch_up{", "} 1"), static_cast<size_t>(total))
      << serve.OutSoFar();

  // One scrape a period, as Prometheus: each after a round that changed every
  // switch's last answer, so every switch's lines are made anew.
  const pid_t pid = serve.Pid();
  const auto [user0, system0] = UserSystemSeconds(pid);
  const auto t0 = Clock::now();
  std::vector<double> afterRound;
  for (int p = 0; p < Periods(); ++p) {
    std::this_thread::sleep_for(seconds(15));
    const auto s = Clock::now();
    Get(kPort, "/metrics");
    afterRound.push_back(std::chrono::duration<double, std::milli>(Clock::now() - s).count());
  }
  const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  const auto [user1, system1] = UserSystemSeconds(pid);
  const double userPercent = 100.0 * (user1 - user0) / wall;
  const double systemPercent = 100.0 * (system1 - system0) / wall;
  const long rssKb = StatusKb(pid, "VmRSS"), peakKb = StatusKb(pid, "VmHWM");
  const long anonKb = StatusKb(pid, "RssAnon"), fileKb = StatusKb(pid, "RssFile");

  // Scrapes one after another, within a round: the kept lines.
  std::vector<double> ms;
  size_t bytes = 0;
  for (int i = 0; i < 50; ++i) {
    const auto s = Clock::now();
    HttpReply r = Get(kPort, "/metrics");
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - s).count());
    ASSERT_EQ(r.status, 200);
    bytes = r.body.size();
  }
  const size_t up = CountLines(Get(kPort, "/metrics").body, "quorix_switch_up{", "} 1");
  serve.Signal(SIGTERM);
  CliResult served = serve.Wait(seconds(10));
  EXPECT_EQ(served.status, 0) << served.err;
  std::printf(
      "serve, %d switches of a routed site (--target each), 15 s period:\n"
      "  scrape of /metrics  median %.2f ms, 90th %.2f ms, max %.2f ms, %zu KiB (goal: median "
      "under 5 ms)\n"
      "  first after a round median %.2f ms, max %.2f ms (every switch's lines made anew)\n"
      "  resident memory     %.1f MiB now (%.1f MiB its own, %.1f MiB of files: the "
      "libraries), %.1f MiB peak (goal under 24 MB)\n"
      "  CPU                 %.3f %% of a core over %.0f s, one scrape a period (goal under 0.5 "
      "%%): %.3f %% user, %.3f %% kernel (the polls' and answers' way through the stack)\n"
      "  up at the end       %zu of %d\n",
      total, Percentile(ms, 0.5), Percentile(ms, 0.9), Percentile(ms, 1.0), bytes / 1024,
      Percentile(afterRound, 0.5), Percentile(afterRound, 1.0), rssKb / 1024.0, anonKb / 1024.0,
      fileKb / 1024.0, peakKb / 1024.0, userPercent + systemPercent, wall, userPercent,
      systemPercent, up, total);
}

TEST(ServeBench, TenThousandSwitchesOfARoutedSiteBesideAThousand) {
  std::vector<std::unique_ptr<Simulator>> sims;
  for (int i = 0; i < kRoutedSims; ++i) {
    sims.push_back(std::make_unique<Simulator>(
        "sw" + std::to_string(i + 1),
        std::vector<std::string>{"--count", std::to_string(RoutedPerSim()), "--first-ip",
                                 RoutedIp(i, 0), "--prefix", "16", "--set", "reply=unicast",
                                 "--add-addresses", "eth0", "--quiet"},
        false));
    ASSERT_TRUE(sims.back()->running()) << i;
    const std::string net = "10." + std::to_string(100 + i) + ".0.0/16";
    ASSERT_EQ(Shell("ip route replace " + net + " via 10.77.1." + std::to_string(i + 1)), 0);
  }
  const int all = kRoutedSims * RoutedPerSim();
  for (int total : {std::min(all, 1024), all}) RunRoutedSite(total);
  for (int i = 0; i < kRoutedSims; ++i)
    Shell("ip route del 10." + std::to_string(100 + i) + ".0.0/16 2>/dev/null; true");
}

}  // namespace
}  // namespace quorix::lab
