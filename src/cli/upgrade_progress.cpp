/*
 * Turns a snapshot of the jobs into text lines and repaints them in place with escape sequences.
 * Draw gathers the verdicts not yet shown, takes the live lines from ProgressBlock and writes both
 * in one piece, then keeps the block in drawn_ so that the next call knows how many rows to climb.
 * Jobs are told apart between calls by index alone, so the caller must keep their order.
 */
#include "cli/upgrade_progress.h"

#include <sys/ioctl.h>

#include <cstdio>

#include "protocol/printable_text.h"

namespace quorix::cli {

namespace {

constexpr std::chrono::milliseconds kRedrawPeriod{500};

const char* PhaseText(ProgressJob::Phase phase) {
  switch (phase) {
    case ProgressJob::Phase::Queued:
      return "queued";
    case ProgressJob::Phase::Triggered:
      return "trigger sent";
    case ProgressJob::Phase::Uploading:
      return "uploading";
    case ProgressJob::Phase::Waiting:
      return "waiting for the restart";
    case ProgressJob::Phase::Rediscovering:
      return "rediscovering";
    case ProgressJob::Phase::Done:
      return "done";
  }
  return "";
}

// Counts bytes and leaves the last column free, because a wrapped line would take two rows and the
// climb in Draw would fall short. 80 columns keep 79 bytes; one column or fewer keep none.
std::string Cut(std::string text, int columns) {
  const size_t limit = columns > 1 ? static_cast<size_t>(columns - 1) : 0;
  if (text.size() > limit) text.resize(limit);
  return text;
}

std::string JobLine(const ProgressJob& job) {
  // Widened to 64 bits before the multiplication: 50,000,000 bytes sent times 100 is past the
  // 32-bit range. A size still at zero shows 0%.
  const int percent = job.size > 0 ? static_cast<int>(uint64_t{job.sent} * 100 / job.size) : 0;
  const double rate = job.seconds > 0 ? job.sent / job.seconds / 1000.0 : 0.0;
  char text[160];
  std::snprintf(text, sizeof text, "%-15s %10u/%-10u %3d%%  %8.1f KB/s  %s", job.ip.c_str(),
                job.sent, job.size, percent, rate, PhaseText(job.phase));
  return text;
}

}  // namespace

TerminalSize TerminalSizeOf(int fd) {
  winsize ws{};
  TerminalSize size;
  if (ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    size.rows = ws.ws_row;
    size.columns = ws.ws_col;
  }
  return size;
}

std::vector<std::string> ProgressBlock(const std::vector<ProgressJob>& jobs, TerminalSize size) {
  size_t queued = 0, running = 0, ok = 0, failed = 0;
  std::vector<const ProgressJob*> active;
  for (const ProgressJob& job : jobs) {
    if (job.phase == ProgressJob::Phase::Queued) {
      ++queued;
    } else if (job.phase == ProgressJob::Phase::Done) {
      ++(job.ok ? ok : failed);
    } else {
      ++running;
      active.push_back(&job);
    }
  }
  std::vector<std::string> lines;
  lines.push_back(Cut(std::to_string(jobs.size()) + " switches: " + std::to_string(running) +
                          " running, " + std::to_string(queued) + " queued, " + std::to_string(ok) +
                          " upgraded, " + std::to_string(failed) + " failed",
                      size.columns));
  // The summary and the cursor's line are taken off. With 24 rows, room is 22: 30 running jobs
  // give 21 job lines and then "... and 9 more running", 23 lines in all. Exactly 22 running jobs
  // all fit, since the last one takes that row itself.
  const size_t room = size.rows > 2 ? static_cast<size_t>(size.rows - 2) : 0;
  for (size_t i = 0; i < active.size() && lines.size() <= room; ++i) {
    // The last free row says how many more run out of sight.
    if (lines.size() == room && i + 1 < active.size()) {
      lines.push_back(
          Cut("... and " + std::to_string(active.size() - i) + " more running", size.columns));
      break;
    }
    lines.push_back(Cut(JobLine(*active[i]), size.columns));
  }
  return lines;
}

void ProgressView::Draw(const std::vector<ProgressJob>& jobs, TerminalSize size,
                        Clock::time_point now, bool force) {
  if (!force && now < next_) return;
  next_ = now + kRedrawPeriod;
  reported_.resize(jobs.size(), false);
  std::vector<std::string> finished;
  for (size_t i = 0; i < jobs.size(); ++i) {
    if (jobs[i].phase != ProgressJob::Phase::Done || reported_[i]) continue;
    reported_[i] = true;
    finished.push_back(Cut(jobs[i].ip + ": " + SafeText(jobs[i].verdict), size.columns));
  }
  std::vector<std::string> block = ProgressBlock(jobs, size);
  if (finished.empty() && block == drawn_) return;
  std::string text;
  // Back to the block's first line and clear to the end of the screen.
  if (!drawn_.empty()) text += "\r\x1b[" + std::to_string(drawn_.size()) + "A\x1b[J";
  for (const std::string& line : finished) text += line + '\n';
  for (const std::string& line : block) text += line + '\n';
  out_ << text;
  out_.flush();
  // Replaced only here, after the climb above has used the old block's line count.
  drawn_ = std::move(block);
}

}  // namespace quorix::cli
