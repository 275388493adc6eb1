#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <memory>

#include "cli/box_capture.h"
#include "cli/cli_common.h"
#include "cli/commands.h"
#include "cli/exit_status.h"
#include "cli/upgrade_job.h"
#include "devices/device_tables.h"
#include "firmware/firmware_upgrade.h"
#include "firmware/tftp_packets.h"
#include "ops/validation.h"
#include "protocol/bytes.h"
#include "protocol/mgmt.h"
#include "protocol/printable_text.h"
#include "settings/settings.h"

namespace quorix::cli {

namespace {

constexpr const char* kUsage =
    "usage: quorix-cli upgrade --file IMAGE IP|MAC [IP|MAC ...] [--parallel N]\n"
    "                  [--wait SECONDS] [--format table|json|csv]\n"
    "                  [--password-file FILE | --password-stdin] [--ecf FILE]\n"
    "Uploads IMAGE to every switch named, N at a time (default 4, at most 64): the\n"
    "window's checks, trigger, TFTP upload and verification for each. One password\n"
    "serves all (none is asked when every switch runs its loader). A progress line per\n"
    "switch on a terminal, log lines otherwise; then each switch's verdict. Exit 1 when\n"
    "any upgrade failed. Ctrl+C stops cleanly: an upload ends after its block in flight\n"
    "is acknowledged, and the switch is sent nothing more (it keeps its firmware).\n";

enum UpgradeOption : int { kOptFile = kOptFirst, kOptParallel };
constexpr int kMaxParallel = 64;
constexpr std::chrono::milliseconds kProgressPeriod{250};

using Clock = UpgradeJob::Clock;

int Usage(const std::string& error) {
  PrintError(error);
  std::cerr << kUsage;
  return kExitUsage;
}

std::string Rate(uint32_t bytes, double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f KB/s", seconds > 0 ? bytes / seconds / 1000.0 : 0.0);
  return text;
}

std::string ProgressLine(const UpgradeJob& job) {
  std::string ip(FieldText(job.Record().ipText));
  char text[160];
  uint32_t size = job.FileSize();
  uint32_t sent = job.BytesSent();
  int percent = size > 0 ? static_cast<int>(uint64_t{sent} * 100 / size) : 0;
  const char* phase = "";
  switch (job.phase()) {
    case UpgradeJob::Phase::Queued:
      phase = "queued";
      break;
    case UpgradeJob::Phase::Triggered:
      phase = "trigger sent";
      break;
    case UpgradeJob::Phase::Uploading:
      phase = "uploading";
      break;
    case UpgradeJob::Phase::Waiting:
      phase = "waiting for the restart";
      break;
    case UpgradeJob::Phase::Rediscovering:
      phase = "rediscovering";
      break;
    case UpgradeJob::Phase::Done:
      phase = job.Verdict().c_str();
      break;
  }
  std::snprintf(text, sizeof text, "%-15s %10u/%-10u %3d%%  %-12s %s", ip.c_str(), sent, size,
                percent, Rate(sent, job.UploadSeconds()).c_str(), phase);
  return text;
}

class Progress {
 public:
  explicit Progress(bool terminal) : terminal_(terminal) {}
  void Draw(const std::vector<std::unique_ptr<UpgradeJob>>& jobs, Clock::time_point now) {
    if (!terminal_ || now < next_) return;
    next_ = now + kProgressPeriod;
    if (drawn_ > 0) std::cerr << "\x1b[" << drawn_ << "F";  // back to the first line
    for (const auto& job : jobs) std::cerr << "\x1b[2K" << ProgressLine(*job) << '\n';
    drawn_ = jobs.size();
    std::cerr.flush();
  }
  void Log(const UpgradeJob& job, const std::string& text) {
    if (terminal_) return;
    std::cerr << FieldText(job.Record().ipText) << ": " << SafeText(text) << '\n';
  }
  void Final(const std::vector<std::unique_ptr<UpgradeJob>>& jobs) {
    next_ = Clock::time_point{};
    Draw(jobs, Clock::now());
  }

 private:
  bool terminal_;
  size_t drawn_ = 0;
  Clock::time_point next_{};
};

}  // namespace

int RunUpgrade(int argc, char** argv) {
  const std::vector<option> own = {
      {"file", required_argument, nullptr, kOptFile},
      {"parallel", required_argument, nullptr, kOptParallel},
  };
  ParsedArgs args = ParseArgs(argc, argv, own, {.format = true, .wait = true, .password = true});
  if (args.help) {
    std::cout << kUsage;
    return kExitOk;
  }
  CommonValues common;
  if (!args.error.empty() || !TakeCommonValues(args, common)) return Usage(args.error);
  std::string file;
  int parallel = 4;
  for (auto& [id, value] : args.options) {
    if (id == kOptFile) file = value;
    if (id == kOptParallel) {
      char* end = nullptr;
      long n = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || n < 1 || n > kMaxParallel)
        return Usage("--parallel must be 1 to 64");
      parallel = static_cast<int>(n);
    }
  }
  if (file.empty()) return Usage("--file IMAGE is needed");
  if (args.positionals.empty()) return Usage("name at least one switch: IP or MAC");
  std::vector<Target> targets;
  for (const std::string& p : args.positionals) {
    auto t = ParseTarget(p);
    if (!t) return Usage("not an IP or MAC address: " + p);
    targets.push_back(*t);
  }
  // The dialog's checks of the file, before the switches are told anything.
  FirmwareBlockRead probe = ReadFirmwareBlock(file, 0, {});
  if (!probe.opened) {
    PrintError("Firmware file not found");
    return kExitUsage;
  }
  if (probe.fileSize > kMaxFirmwareSize) {
    PrintError(kFirmwareTooLargeText);
    return kExitUsage;
  }
  if (std::string e = LoadRunSettings(common.ecf); !e.empty()) {
    PrintError(e);
    return kExitUsage;
  }

  InstallInterruptHandler();
  CliNetwork net(CurrentSettings());
  SwitchCollector collector(CurrentSettings().protocolId);
  auto allFound = [&] {
    for (const Target& t : targets)
      if (collector.Find(t) == nullptr) return false;
    return true;
  };
  if (std::string e = Discover(net, collector, common.wait, allFound); !e.empty()) {
    PrintError(e);
    return kExitFailed;
  }

  // The window's preconditions, over the switches found (its table holds 256).
  auto table = std::make_unique<DeviceTable>();
  int rows = 0;
  for (const DeviceRecord& r : collector.Records()) {
    if (rows < kTableSize) table->slot[rows++] = r;
  }
  BoxCapture boxes;
  std::vector<std::unique_ptr<UpgradeJob>> jobs;
  std::vector<std::pair<std::string, std::string>> refused;  // target, text
  bool needPassword = false;
  std::vector<std::pair<std::string, const DeviceRecord*>> found;
  for (const Target& t : targets) {
    const DeviceRecord* r = collector.Find(t);
    if (r == nullptr) {
      refused.emplace_back(t.text, "no switch answered as " + t.text);
      continue;
    }
    size_t before = boxes.Count();
    if (CheckUpgradePreconditions(*r, *table, rows) != 0) {
      auto texts = boxes.TextsSince(before);
      refused.emplace_back(t.text, texts.empty() ? std::string("refused") : texts.front());
      continue;
    }
    bool twice = false;
    for (const auto& [text, other] : found) twice |= other == r;
    if (twice) {
      // Two uploads to one switch would share its transfer.
      refused.emplace_back(t.text, "named twice: " + std::string(FieldText(r->macText)));
      continue;
    }
    needPassword |= r->loaderMode != kLoaderMode;
    found.emplace_back(t.text, r);
  }
  std::string password;
  if (needPassword) {
    PasswordRead pw = ReadPasswords(common.password, {"Password: "});
    if (!pw.error.empty()) {
      PrintError(pw.error);
      return kExitUsage;
    }
    password = pw.values[0];
    if (password.size() < 1 || password.size() > 12) {
      PrintError(kPasswordLengthText);
      return kExitUsage;
    }
  }
  for (const auto& [text, r] : found) {
    jobs.push_back(std::make_unique<UpgradeJob>(*r, file, password, ReadFirmwareBlock));
  }
  boxes.onShow = [&jobs](const BoxRequest& box) {
    for (auto& job : jobs) {
      if (job->Owner() == box.owner) job->OnBox(box.text);
    }
  };

  Progress progress(isatty(STDERR_FILENO) == 1);
  bool cancelled = false;
  size_t next = 0;
  for (;;) {
    Clock::time_point now = Clock::now();
    if (Interrupted() > 0 && !cancelled) {
      cancelled = true;
      for (auto& job : jobs) job->Cancel(now);
    }
    size_t active = 0;
    for (auto& job : jobs) {
      if (!job->Done() && job->phase() != UpgradeJob::Phase::Queued) ++active;
    }
    while (!cancelled && next < jobs.size() && active < static_cast<size_t>(parallel)) {
      // Each trigger has a sequence of its own, so each answer is matched to its switch.
      jobs[next++]->Start(now, SetSequence());
      AdvanceSetSequence();
      ++active;
    }
    for (auto& job : jobs) job->Tick(now);
    bool passDue = false;
    for (auto& job : jobs) passDue |= job->PassDue(now);
    if (passDue) {
      // One discovery serves every verification due now.
      SendDiscovery();
      for (auto& job : jobs) {
        if (job->PassDue(now)) job->PassSent(now);
      }
    }
    for (auto& job : jobs) {
      for (const std::string& e : job->TakeEvents()) progress.Log(*job, e);
    }
    progress.Draw(jobs, now);
    bool allDone = true;
    for (auto& job : jobs) allDone = allDone && job->Done();
    if (allDone) break;

    Clock::time_point until = now + kProgressPeriod;
    for (auto& job : jobs) {
      if (!job->Done() && job->NextDue() < until) until = job->NextDue();
    }
    net.WaitOnce(
        until,
        [&](std::span<const uint8_t> d, uint32_t from) {
          auto reply = ReadSwitchReply(d, from, CurrentSettings().protocolId);
          if (!reply) return;
          for (auto& job : jobs) job->OnReply(*reply, Clock::now());
        },
        [&](std::span<const uint8_t> d, uint32_t from) {
          // One TFTP socket per local address serves every upload; datagrams are
          // sorted by the switch's address.
          auto cut = d.size() > kTftpBufferSize ? d.first(kTftpBufferSize) : d;
          for (auto& job : jobs) {
            if (job->Record().ipAddress == from) job->OnTftp(cut, Clock::now());
          }
        });
  }
  progress.Final(jobs);

  OutputTable verdicts;
  verdicts.columns = {{"switch", "Switch"},   {"ip", "IP Address"},
                      {"mac", "MAC Address"}, {"bytes", "Bytes", JsonKind::Number},
                      {"seconds", "Seconds"}, {"verdict", "Verdict"}};
  bool allOk = refused.empty();
  for (const auto& [t, text] : refused) verdicts.rows.push_back({t, "", "", "0", "", text});
  for (size_t i = 0; i < jobs.size(); ++i) {
    const UpgradeJob& job = *jobs[i];
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f", job.UploadSeconds());
    verdicts.rows.push_back({found[i].first, std::string(FieldText(job.Record().ipText)),
                             std::string(FieldText(job.Record().macText)),
                             std::to_string(job.BytesSent()), seconds, job.Verdict()});
    allOk = allOk && job.Succeeded();
  }
  Write(std::cout, verdicts, common.format);
  return allOk ? kExitOk : kExitFailed;
}

}  // namespace quorix::cli
