// Figures of the main window over the lab: 256 switches discovered 20 times, and
// the firmware upload's throughput next to tftp-hpa's over the same veth pair.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "devices/device_tables.h"
#include "firmware/firmware_upgrade_dialog.h"
#include "firmware/tftp_transfer.h"
#include "lab/devices/lab_app.h"
#include "lab/support/lab_support.h"

namespace quorix::lab {
namespace {

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

TEST(BenchLab, Discover256SwitchesTwentyTimes) {
  Simulator sim("sw1", {"--count", "256", "--first-ip", "10.77.2.1", "--prefix", "16",
                        "--add-addresses", "eth0", "--quiet"});
  ASSERT_TRUE(sim.running());
  LabApp app;
  int full = 0;
  for (int press = 1; press <= 20; ++press) {
    const auto start = Clock::now();
    auto lastRow = start;
    int rows = -1;
    app.window().Click(kIdDiscoverButton);
    app.PumpUntil(
        [&] {
          int n = app.discovery().GetItemCount();
          if (n != rows) {
            rows = n;
            lastRow = Clock::now();
          }
          return n >= 256 && Clock::now() - lastRow > milliseconds(200);
        },
        milliseconds(3000));
    rows = app.discovery().GetItemCount();
    if (rows == 256) ++full;
    std::printf("press %2d: %3d rows, last row %.1f ms after the press\n", press, rows,
                Ms(lastRow - start));
  }
  std::printf("presses with all 256 rows: %d of 20\n", full);
  EXPECT_GT(full, 0);
}

std::string WriteImage(const std::filesystem::path& path, size_t size) {
  std::mt19937 gen(1);
  std::vector<uint8_t> b(size);
  for (auto& v : b) v = static_cast<uint8_t>(gen());
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(size));
  return path.string();
}

// The largest image 16-bit block numbers carry (32 MiB less 513 bytes).
constexpr size_t kImageSize = 33553919;

// One upload's figures: MB/s, and the uploader's CPU time (user and system) per
// 512-byte block in microseconds.
struct Upload {
  double mbps = 0;
  double cpuPerBlockUs = 0;
};

double CpuSeconds(int who) {
  rusage u{};
  getrusage(who, &u);
  auto seconds = [](timeval t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(u.ru_utime) + seconds(u.ru_stime);
}

constexpr double kBlocks = 65535;

Upload Failed(const std::string& why) {
  std::printf("upload failed: %s\n", why.c_str());
  return {};
}

// The utility's upload of image to a simulated switch, in MB/s from the first
// "Upgrade..." text seen (the bytes it shows) to "Complete..."; 0 when it did not
// complete.
Upload UtilityUpload(const std::string& image) {
  // Without its datagram record: in.tftpd on the other side records nothing either,
  // and a hex line per block would be measured as the utility's time.
  Simulator sim("sw1",
                {"--count", "1", "--first-ip", "10.77.1.1", "--prefix", "16", "--set",
                 "password=secret", "--set", "wait-a=1", "--set", "wait-b=1", "--quiet"},
                false);
  if (!sim.running()) return Failed("the simulator did not start");
  LabApp app;
  app.DiscoverAndWait();
  if (app.discovery().GetItemCount() != 1) return Failed("the switch was not discovered");
  SelectOnly(app.discovery(), 0);
  CDialog* dialog = nullptr;
  app.onModeless = [&](CDialog& d, WindowTimers&) { dialog = &d; };
  app.window().Click(kIdUpgradeButton);
  if (dialog == nullptr) return Failed("no upgrade dialog opened");
  dialog->TypeText(kIdFwPath, image);
  dialog->TypeText(kIdFwPassword, "secret");
  double cpuBefore = 0;
  dialog->Click(kIdFwStart);
  Clock::time_point first{}, done{};
  long firstBytes = 0;
  app.PumpUntil(
      [&] {
        const std::string s = dialog->GetDlgItemText(kIdFwState);
        if (first == Clock::time_point{} &&
            std::sscanf(s.c_str(), "Upgrade...%ld/", &firstBytes) == 1) {
          first = Clock::now();
          cpuBefore = CpuSeconds(RUSAGE_SELF);
        }
        if (s.rfind("Complete...", 0) == 0) done = Clock::now();
        return done != Clock::time_point{} || s.rfind("Firmware upgrade failed", 0) == 0;
      },
      milliseconds(60000));
  if (done == Clock::time_point{}) return Failed(dialog->GetDlgItemText(kIdFwState));
  const double cpu = CpuSeconds(RUSAGE_SELF) - cpuBefore;
  const double bytes = static_cast<double>(kImageSize - firstBytes);
  return {bytes / 1e6 / std::chrono::duration<double>(done - first).count(),
          cpu * 1e6 / (bytes / 512)};
}

// tftp-hpa's client putting image to in.tftpd in the other switch node (its CPU
// time is the client's, with the shell and timeout around it); 0 MB/s when the
// stored file is not complete.
Upload TftpHpaUpload(const std::string& image) {
  const std::string dir =
      (std::filesystem::temp_directory_path() / ("quorix-tftpd-" + std::to_string(getpid())))
          .string();
  std::filesystem::create_directories(dir);
  std::filesystem::permissions(dir, std::filesystem::perms::all);
  pid_t server = fork();
  if (server == 0) {
    execlp("ip", "ip", "netns", "exec", Namespace("sw2").c_str(), "in.tftpd", "-L", "-s",
           dir.c_str(), "-c", "-u", "root", "--address", "10.77.1.2:69", (char*)nullptr);
    _exit(127);
  }
  std::this_thread::sleep_for(milliseconds(300));
  const double cpuBefore = CpuSeconds(RUSAGE_CHILDREN);
  const auto start = Clock::now();
  int rc = Shell("timeout 60 tftp -m binary 10.77.1.2 -c put " + image + " img");
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpu = CpuSeconds(RUSAGE_CHILDREN) - cpuBefore;
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
  std::error_code ec;
  const auto stored = std::filesystem::file_size(dir + "/img", ec);
  std::filesystem::remove_all(dir, ec);
  if (rc != 0 || ec || stored != kImageSize) {
    return Failed("tftp exited with " + std::to_string(rc) + ", " + std::to_string(stored) +
                  " bytes stored");
  }
  return {kImageSize / 1e6 / seconds, cpu * 1e6 / kBlocks};
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Every thread and process started from now on runs on one CPU (the one this
// thread is on), or on all it may use again; false when that is refused.
bool PinToOneCpu(bool pin, cpu_set_t& all) {
  if (!pin) return sched_setaffinity(0, sizeof all, &all) == 0;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(sched_getcpu(), &one);
  return sched_setaffinity(0, sizeof one, &one) == 0;
}

// Both uploads cross the same bridge from the PC node; the rounds alternate, so
// that a busy moment of the machine falls on both sides alike, and the medians
// are compared. Unpinned, the machine's wake-up latency sets the pace; pinned,
// with every side on one CPU, each side's own work per block does. ctest runs
// it alone.
TEST(BenchLab, TftpThroughputAgainstTftpHpa) {
  const std::string image = WriteImage((std::filesystem::temp_directory_path() /
                                        ("quorix-bench-" + std::to_string(getpid()) + ".img"))
                                           .string(),
                                       kImageSize);
  // QUORIX_BENCH_ROUNDS (1 to 9) shortens the run where the figures mean nothing,
  // as under a sanitizer.
  int rounds = 5;
  if (const char* env = std::getenv("QUORIX_BENCH_ROUNDS"); env && *env >= '1' && *env <= '9') {
    rounds = *env - '0';
  }
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  double ratio[2] = {0, 0};
  for (bool pinned : {false, true}) {
    const char* how = pinned ? "pinned to one CPU" : "unpinned";
    ASSERT_TRUE(PinToOneCpu(pinned, all));
    std::vector<double> ours, theirs, ourCpu, theirCpu;
    for (int round = 1; round <= rounds; ++round) {
      const Upload a = UtilityUpload(image);
      const Upload b = TftpHpaUpload(image);
      ours.push_back(a.mbps);
      theirs.push_back(b.mbps);
      ourCpu.push_back(a.cpuPerBlockUs);
      theirCpu.push_back(b.cpuPerBlockUs);
      std::printf(
          "%s, round %d, %zu bytes: utility to the simulator %.1f MB/s (%.1f us CPU a block), "
          "tftp-hpa's tftp to in.tftpd %.1f MB/s (%.1f us)\n",
          how, round, kImageSize, a.mbps, a.cpuPerBlockUs, b.mbps, b.cpuPerBlockUs);
    }
    EXPECT_EQ(std::count(ours.begin(), ours.end(), 0.0), 0) << "an upload of ours failed";
    EXPECT_EQ(std::count(theirs.begin(), theirs.end(), 0.0), 0) << "a tftp-hpa upload failed";
    ratio[pinned] = Median(theirs) > 0 ? Median(ours) / Median(theirs) : 0;
    std::printf(
        "%s, median: utility %.1f MB/s, tftp-hpa %.1f MB/s, ratio utility / tftp-hpa: %.2f; "
        "uploader CPU a block: utility %.1f us, tftp-hpa %.1f us\n",
        how, Median(ours), Median(theirs), ratio[pinned], Median(ourCpu), Median(theirCpu));
  }
  ASSERT_TRUE(PinToOneCpu(false, all));
  std::filesystem::remove(image);
  std::printf("headless harness, ratio utility / tftp-hpa: unpinned %.2f, pinned %.2f\n", ratio[0],
              ratio[1]);
}

}  // namespace
}  // namespace quorix::lab
