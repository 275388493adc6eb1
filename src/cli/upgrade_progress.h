// upgrade's progress on a terminal: a block that fits the terminal whatever the
// number of switches - one summary line with the counts, then one line per
// running upload (as many as the rows allow) - redrawn only when its text changed
// and at most twice a second. Each verdict is printed once, above the block,
// as its switch finishes.
#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace quorix::cli {

struct ProgressJob {
  enum class Phase { Queued, Triggered, Uploading, Waiting, Rediscovering, Done };
  std::string ip;
  Phase phase = Phase::Queued;
  uint32_t sent = 0, size = 0;
  double seconds = 0;   // of the upload so far
  std::string verdict;  // when done
  bool ok = false;
};

struct TerminalSize {
  int rows = 24, columns = 80;
};
// The size of the terminal on fd, or 24x80 when it tells none.
TerminalSize TerminalSizeOf(int fd);

// The block's lines for these jobs on a terminal of this size: never more than
// rows - 1 lines (the cursor's line stays free), none longer than columns - 1.
std::vector<std::string> ProgressBlock(const std::vector<ProgressJob>& jobs, TerminalSize size);

class ProgressView {
 public:
  using Clock = std::chrono::steady_clock;
  explicit ProgressView(std::ostream& out) : out_(out) {}
  // Draws when due (or at once with force): the verdicts finished since the last
  // draw, then the block in place of the last one.
  void Draw(const std::vector<ProgressJob>& jobs, TerminalSize size, Clock::time_point now,
            bool force = false);

 private:
  std::ostream& out_;
  std::vector<std::string> drawn_;
  std::vector<bool> reported_;
  Clock::time_point next_{};
};

}  // namespace quorix::cli
