// upgrade's progress on a terminal: a block that fits whatever the number of
// switches, and little output over a long run.
#include <gtest/gtest.h>

#include <sstream>

#include "cli/upgrade_progress.h"

namespace quorix::cli {
namespace {

using Phase = ProgressJob::Phase;

std::vector<ProgressJob> Jobs(size_t n) {
  std::vector<ProgressJob> jobs(n);
  for (size_t i = 0; i < n; ++i) {
    jobs[i].ip = "10.77.2." + std::to_string(i + 1);
    jobs[i].size = 614400;
  }
  return jobs;
}

TEST(CliUpgradeProgress, TheBlockFitsTheTerminal) {
  std::vector<ProgressJob> jobs = Jobs(48);
  for (size_t i = 0; i < 30; ++i) {
    jobs[i].phase = Phase::Uploading;
    jobs[i].sent = 153600;
    jobs[i].seconds = 2;
  }
  jobs[40].phase = Phase::Done;
  jobs[40].ok = true;
  jobs[41].phase = Phase::Done;
  struct Case {
    TerminalSize size;
    size_t lines;
  } cases[] = {{{24, 80}, 23}, {{10, 40}, 9}, {{80, 200}, 31}, {{2, 80}, 1}};
  for (const Case& c : cases) {
    std::vector<std::string> block = ProgressBlock(jobs, c.size);
    ASSERT_EQ(block.size(), c.lines) << c.size.rows;
    for (const std::string& line : block)
      EXPECT_LT(line.size(), static_cast<size_t>(c.size.columns)) << line;
  }
  std::vector<std::string> block = ProgressBlock(jobs, {24, 120});
  EXPECT_EQ(block.front(), "48 switches: 30 running, 16 queued, 1 upgraded, 1 failed");
  EXPECT_EQ(block[1].rfind("10.77.2.1 ", 0), 0u);
  EXPECT_NE(block[1].find("25%"), std::string::npos);
  EXPECT_NE(block[1].find("76.8 KB/s"), std::string::npos);
  EXPECT_EQ(block.back(), "... and 9 more running");
}

TEST(CliUpgradeProgress, ALongRunWritesLittleAndEachVerdictOnce) {
  // 48 switches, 4 at a time, 20 s each, drawn every 10 ms of a hand-driven clock.
  std::vector<ProgressJob> jobs = Jobs(48);
  std::ostringstream out;
  ProgressView view(out);
  const ProgressView::Clock::time_point t0{};
  const int steps = 48 / 4 * 2000;
  for (int step = 0; step <= steps; ++step) {
    const size_t batch = static_cast<size_t>(step / 2000);
    for (size_t i = 0; i < jobs.size(); ++i) {
      if (i / 4 < batch) {
        jobs[i].phase = Phase::Done;
        jobs[i].ok = i != 5;
        jobs[i].verdict = i != 5 ? "Upgrade successful" : "Disk full";
      } else if (i / 4 == batch) {
        jobs[i].phase = Phase::Uploading;
        jobs[i].sent = static_cast<uint32_t>(step % 2000) * 307;
        jobs[i].seconds = (step % 2000) / 100.0;
      }
    }
    view.Draw(jobs, {24, 80}, t0 + std::chrono::milliseconds(10 * step), step == steps);
  }
  const std::string text = out.str();
  // 240 s at two redraws a second of a five-line block of about 60 columns: under
  // 200 KB, where a line per switch four times a second wrote 48 x 80 x 960 (3.7 MB).
  EXPECT_LT(text.size(), 200u * 1024) << text.size();
  for (const char* verdict : {"10.77.2.1: Upgrade successful\n", "10.77.2.6: Disk full\n"}) {
    size_t at = text.find(verdict);
    ASSERT_NE(at, std::string::npos) << verdict;
    EXPECT_EQ(text.find(verdict, at + 1), std::string::npos) << verdict;
  }
  EXPECT_NE(text.find("48 switches: 0 running, 0 queued, 47 upgraded, 1 failed\n"),
            std::string::npos);
}

TEST(CliUpgradeProgress, NothingChangedNothingDrawn) {
  std::vector<ProgressJob> jobs = Jobs(2);
  std::ostringstream out;
  ProgressView view(out);
  const ProgressView::Clock::time_point t0{};
  view.Draw(jobs, {24, 80}, t0);
  const size_t first = out.str().size();
  view.Draw(jobs, {24, 80}, t0 + std::chrono::seconds(5));
  EXPECT_EQ(out.str().size(), first);
}

}  // namespace
}  // namespace quorix::cli
