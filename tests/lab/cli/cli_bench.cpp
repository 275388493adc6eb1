// quorix-cli's figures in the lab: upgrading 16 switches eight at a time against
// one after the other (the goal: at least 6 times faster), and a discovery of 256
// switches with the default wait (the goal: all 256) and the process's peak memory.
// Prints figures; fails only when a run itself breaks.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>

#include "lab/cli/cli_process.h"
#include "lab/devices/lab_app.h"

namespace quorix::lab {
namespace {

using std::chrono::seconds;

// Under the sanitizers (QUORIX_BENCH_ROUNDS=1) the figures mean nothing: four
// switches exercise the same paths.
int Switches() {
  const char* rounds = std::getenv("QUORIX_BENCH_ROUNDS");
  return rounds != nullptr && std::string(rounds) == "1" ? 4 : 16;
}

double Upgrade(const std::string& path, const std::string& parallel) {
  std::vector<std::string> args = {"upgrade", "--file",           path,       "--parallel",
                                   parallel,  "--password-stdin", "--format", "json"};
  for (int i = 1; i <= Switches(); ++i) args.push_back("10.77.2." + std::to_string(i));
  CliResult r = RunCli(args, "secret\n", seconds(400));
  EXPECT_EQ(r.status, 0) << r.err;
  auto verdicts = nlohmann::json::parse(r.out, nullptr, false);
  int ok = 0;
  if (verdicts.is_array()) {
    for (const auto& v : verdicts) ok += v.value("verdict", "") == "Upgrade successful";
  }
  EXPECT_EQ(ok, Switches());
  return r.seconds;
}

TEST(CliBench, UpgradeInParallelAgainstOneAfterTheOther) {
  std::mt19937 gen(16);
  std::string image(256 * 1024, '\0');
  for (char& c : image) c = static_cast<char>(gen() & 0xFF);
  const std::string path = (CliWorkFolder() / "bench.hex").string();
  std::ofstream(path, std::ios::binary) << image;
  Simulator sim(
      "sw1",
      {"--count", "16", "--first-ip", "10.77.2.1", "--prefix", "16", "--set", "password=secret",
       "--set", "wait-a=1", "--set", "wait-b=1", "--add-addresses", "eth0", "--quiet"},
      false);
  ASSERT_TRUE(sim.running());
  const int width = Switches() == 16 ? 8 : 2;
  double parallel = Upgrade(path, std::to_string(width));
  double serial = Upgrade(path, "1");
  std::printf(
      "upgrade of %d switches, 256 KiB image, announced restart 2 s:\n"
      "  --parallel %-8d %7.1f s\n"
      "  one after the other %7.1f s (reference)\n"
      "  speed-up            %7.1f x (goal with 16 and --parallel 8: at least 6 x)\n",
      Switches(), width, parallel, serial, serial / parallel);
}

TEST(CliBench, Discover256WithTheDefaultWait) {
  Simulator sim("sw1",
                {"--count", "256", "--first-ip", "10.77.4.1", "--prefix", "16", "--add-addresses",
                 "eth0", "--quiet"},
                false);
  ASSERT_TRUE(sim.running());
  CliResult r = RunCli({"discover", "--format", "json"});
  ASSERT_EQ(r.status, 0) << r.err;
  auto list = nlohmann::json::parse(r.out, nullptr, false);
  size_t n = list.is_array() ? list.size() : 0;
  CliResult idle = RunCli({"discover", "--format", "json", "--wait", "0"});
  std::printf(
      "discover, 256 switches, default wait (3 s):\n"
      "  listed          %zu of 256 (goal: all)\n"
      "  run time        %.2f s\n"
      "  peak RSS        %ld KiB (reference: %ld KiB with no wait and no answers)\n",
      n, r.seconds, r.maxRssKb, idle.maxRssKb);
  EXPECT_EQ(n, 256u);
}

}  // namespace
}  // namespace quorix::lab
