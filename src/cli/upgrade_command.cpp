/*
 * Upgrades the firmware of several switches in one single-threaded loop. Arguments, image and
 * settings are checked first, then the switches are searched for and each one named becomes either
 * a refusal or a job. The loop starts queued jobs up to the limit, ticks them, sends the
 * discoveries that verify finished uploads, shows progress, and waits for datagrams, which it
 * hands to the jobs. Interrupts and lost output both lead to the same cancellation, after which
 * the loop runs on until every job is done. Entries and jobs keep the order of the command line,
 * which the verdicts rely on.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>

#include "cli/box_capture.h"
#include "cli/cli_common.h"
#include "cli/commands.h"
#include "cli/exit_status.h"
#include "cli/upgrade_job.h"
#include "cli/upgrade_progress.h"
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

// Why the image did not open: "not found" only when it is not there.
std::string UnopenedFirmwareText(const std::string& path) {
  // Looks at the path anew after the failed open, so the cause can have gone by now: when
  // everything works this time, the last branch says that the file changed.
  struct stat st {};
  std::string why;
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return "Firmware file not found: " + path;
    why = std::strerror(errno);
  } else if (S_ISDIR(st.st_mode)) {
    why = std::strerror(EISDIR);
  } else if (!S_ISREG(st.st_mode)) {
    why = "not a regular file";
  } else if (const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); fd < 0) {
    why = std::strerror(errno);
  } else {
    ::close(fd);
    why = "it changed while it was opened";
  }
  return "Firmware file not readable: " + path + ": " + why;
}

constexpr const char* kUsage =
    "usage: quorix-cli upgrade --file IMAGE IP|MAC [IP|MAC ...] [--parallel N]\n"
    "                  [options]\n"
    "Uploads IMAGE to every switch named, N at a time (default 4, at most 64): the\n"
    "window's checks, trigger, TFTP upload and verification for each. One password\n"
    "serves all (none is asked when every switch runs its loader). On a terminal a\n"
    "progress block (the counts and the running uploads), log lines otherwise; then\n"
    "each switch's verdict in the order given and a summary line. Exit 1 when any\n"
    "upgrade failed. Ctrl+C, a hang-up or a closed output stops cleanly: an upload\n"
    "ends after its block in flight is acknowledged, and the switch is sent nothing\n"
    "more (it keeps its firmware). --retries N repeats the search for the switches\n"
    "and a trigger that got no answer (each after its 2 s wait).\n";

// Given both to ParseArgs and to CommonOptionsHelp, so the help shows the common options that are
// accepted.
constexpr OptionSet kOptions = {.format = true, .wait = true, .password = true, .retries = true};

enum UpgradeOption : int { kOptFile = kOptFirst, kOptParallel };
// The usage text and the error for --parallel spell this number out; change them together.
constexpr int kMaxParallel = 64;
// The longest wait of the loop, so progress and interrupts are looked at about four times a second
// even when no datagram arrives.
constexpr std::chrono::milliseconds kProgressPeriod{250};

using Clock = UpgradeJob::Clock;

int Usage(const std::string& error) {
  return UsageError(error);
}

// The rows RunUpgrade pushes must have their cells in this order. FieldsError checks the user's
// choice of fields against the same list before anything is sent.
const std::vector<Column>& VerdictColumns() {
  static const std::vector<Column> columns = {
      {"switch", "Switch"},
      {"ip", "IP Address"},
      {"mac", "MAC Address"},
      {"bytes", "Bytes", JsonKind::Number},
      {"seconds", "Seconds", JsonKind::Number},
      {"verdict", "Verdict"},
  };
  return columns;
}

// The verdicts on standard output, the table's followed by the summary line (JSON
// and CSV keep to their format: the summary goes to standard error). When standard
// output is gone the verdicts go to standard error: the switches' fate is never
// left untold.
void WriteVerdicts(const OutputTable& verdicts, const std::string& summary,
                   const OutputOptions& output) {
  // The text is built whole and flushed in one go, so the stream's state afterwards tells whether
  // standard output took it.
  std::ostringstream text;
  Write(text, verdicts, output);
  const bool table = output.format == Format::Table;
  if (table && !output.quiet) text << summary << '\n';
  std::cout << text.str() << std::flush;
  if (!std::cout.good()) {
    // The fallback ignores --quiet and the chosen format: it is a table for people, with the
    // summary, even when JSON was asked for.
    std::cout.clear();
    OutputOptions shown = output;
    shown.quiet = false;
    shown.format = Format::Table;
    Write(std::cerr, verdicts, shown);
    std::cerr << summary << '\n';
  } else if (!table && !output.quiet) {
    std::cerr << summary << '\n';
  }
  std::cerr.flush();
}

ProgressJob ProgressOf(const UpgradeJob& job) {
  ProgressJob p;
  p.ip = std::string(FieldText(job.Record().ipText));
  // A plain cast: the two Phase enums must keep the same values in the same order.
  p.phase = static_cast<ProgressJob::Phase>(job.phase());
  p.sent = job.BytesSent();
  p.size = job.FileSize();
  p.seconds = job.UploadSeconds();
  p.verdict = job.Verdict();
  p.ok = job.Succeeded();
  return p;
}

// Progress on a terminal, log lines otherwise; false once standard error is
// gone (a closed pipe, a hung-up terminal).
class Progress {
 public:
  Progress(bool terminal, bool quiet) : terminal_(terminal), quiet_(quiet), view_(std::cerr) {}
  bool Draw(const std::vector<std::unique_ptr<UpgradeJob>>& jobs, Clock::time_point now,
            bool force = false) {
    // Nothing to draw counts as success; false would make the caller cancel the uploads of a quiet
    // run.
    if (!terminal_ || quiet_) return true;
    std::vector<ProgressJob> shown;
    for (const auto& job : jobs) shown.push_back(ProgressOf(*job));
    view_.Draw(shown, TerminalSizeOf(STDERR_FILENO), now, force);
    return std::cerr.good();
  }
  bool Log(const UpgradeJob& job, const std::string& text) {
    // On a terminal the block already shows each job, and log lines would break into it.
    if (terminal_ || quiet_) return true;
    std::cerr << FieldText(job.Record().ipText) << ": " << SafeText(text) << '\n';
    return std::cerr.good();
  }

 private:
  bool terminal_, quiet_;
  ProgressView view_;
};

}  // namespace

int RunUpgrade(int argc, char** argv) {
  const std::vector<option> own = {
      {"file", required_argument, nullptr, kOptFile},
      {"parallel", required_argument, nullptr, kOptParallel},
  };
  ParsedArgs args = ParseArgs(argc, argv, own, kOptions);
  if (args.help) {
    std::cout << kUsage << CommonOptionsHelp(kOptions);
    return kExitOk;
  }
  CommonValues common;
  if (!args.error.empty() || !TakeCommonValues(args, common)) return Usage(args.error);
  if (std::string e = FieldsError(VerdictColumns(), common.output); !e.empty()) return Usage(e);
  std::string file;
  int parallel = 4;
  // An option given twice takes its last value, but every --parallel value must be valid.
  for (auto& [id, value] : args.options) {
    if (id == kOptFile) file = value;
    if (id == kOptParallel) {
      const std::optional<long> n = ParseCount(value, 1, kMaxParallel);
      if (!n) return Usage("--parallel must be 1 to 64");
      parallel = static_cast<int>(*n);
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
  // Reading block 0 tells both whether the image opens and how large it is; a file of exactly
  // kMaxFirmwareSize passes.
  if (!probe.opened) {
    PrintError(UnopenedFirmwareText(file));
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

  // Set before the search, so an interrupt from here on is counted and the loop can end the
  // uploads in order.
  InstallInterruptHandler();
  // A closed output must not end the process between two blocks: a failed write
  // stops the uploads cleanly instead, and the verdicts go where they still can.
  signal(SIGPIPE, SIG_IGN);
  CliNetwork net(CurrentSettings());
  if (std::string e = NoInterfaceError(net); !e.empty()) {
    PrintError(e);
    return kExitFailed;
  }
  SwitchCollector collector(CurrentSettings().protocolId);
  // Triggers go by unicast, so a switch behind a router is upgraded once found.
  FindResult find = FindSwitches(net, collector, targets, common.wait, common.retries);
  if (!find.error.empty()) {
    PrintError(find.error);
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
  // One entry per switch named, in the order given: refused before anything was
  // sent, or an upgrade.
  struct Entry {
    std::string target;
    std::string refused;
    // Points into the collector, which must outlive the entries and stay unchanged while they are
    // used. Null means refused; the job list and the verdicts both go by that.
    const DeviceRecord* record = nullptr;
  };
  std::vector<Entry> entries;
  bool needPassword = false;
  for (const Target& t : targets) {
    // The reference holds for this pass only, as the next emplace_back may move the entries.
    Entry& e = entries.emplace_back(Entry{t.text, "", nullptr});
    const DeviceRecord* r = collector.Find(t);
    if (r == nullptr) {
      e.refused = "no switch answered as " + t.text;
      continue;
    }
    // The checks report through message boxes, which are captured here. The count taken before the
    // call separates this switch's texts from those of earlier ones, and the first becomes its
    // verdict.
    size_t before = boxes.Count();
    if (CheckUpgradePreconditions(*r, *table, rows) != 0) {
      auto texts = boxes.TextsSince(before);
      e.refused = texts.empty() ? std::string("refused") : texts.front();
      continue;
    }
    // Compares records and not texts, so a switch named once by IP and once by MAC is caught: the
    // first entry is upgraded, the second refused. The entry's own record is still null here and
    // cannot match itself.
    bool twice = false;
    for (const Entry& other : entries) twice |= other.record == r;
    if (twice) {
      // Two uploads to one switch would share its transfer.
      e.refused = "named twice: " + std::string(FieldText(r->macText));
      continue;
    }
    // One accepted switch outside its loader is enough to ask; refused switches do not count.
    needPassword |= r->loaderMode != kLoaderMode;
    e.record = r;
  }
  std::string password;
  if (needPassword) {
    PasswordRead pw = ReadPasswords(common.password, {"Password: "}, [&] { net.ServeBriefly(); });
    if (!pw.error.empty()) {
      PrintError(pw.error);
      return kExitUsage;
    }
    password = pw.values[0];
    // Checked before any job exists, so a password of the wrong length stops the run with no
    // trigger sent.
    if (!IsValidPasswordLength(password)) {
      PrintError(kPasswordLengthText);
      return kExitUsage;
    }
  }
  for (const Entry& e : entries) {
    // Jobs are made in entry order with refused entries skipped; the verdicts below pair them up
    // again by counting. With every switch refused the list is empty and the loop ends in its
    // first pass.
    if (e.record != nullptr)
      jobs.push_back(std::make_unique<UpgradeJob>(*e.record, file, password, ReadFirmwareBlock));
  }

  Progress progress(isatty(STDERR_FILENO) == 1, common.output.quiet);
  bool cancelled = false, outputLost = false;
  size_t next = 0;
  for (;;) {
    Clock::time_point now = Clock::now();
    // Cancel goes out once, and the loop then runs on so that uploads can finish cleanly. Queued
    // jobs are cancelled too: none is started after this, and the loop ends only when each one is
    // done.
    if ((Interrupted() > 0 || outputLost) && !cancelled) {
      cancelled = true;
      for (auto& job : jobs) job->Cancel(now);
    }
    size_t active = 0;
    // Counted afresh in each pass, so a finished job frees its place at once: with ten jobs and a
    // limit of 4, the fifth starts in the pass that finds one of the first four done.
    for (auto& job : jobs) {
      if (!job->Done() && job->phase() != UpgradeJob::Phase::Queued) ++active;
    }
    while (!cancelled && next < jobs.size() && active < static_cast<size_t>(parallel)) {
      // Each trigger has a sequence of its own, so each answer is matched to its switch.
      jobs[next++]->Start(now, CurrentSetSequence(), common.retries);
      AdvanceSetSequence();
      ++active;
    }
    for (auto& job : jobs) job->Tick(now);
    bool passDue = false;
    for (auto& job : jobs) passDue |= job->PassDue(now);
    if (passDue) {
      // One discovery serves every verification due now; a switch behind a router
      // hears only a discovery sent to it.
      SendDiscovery();
      std::vector<uint32_t> routed;
      for (auto& job : jobs) {
        // All three loops ask PassDue with the same now, so they agree on the jobs. PassSent comes
        // after both sends, as the routed list still needs the jobs to be due.
        if (job->PassDue(now) && find.ReachedByUnicast(job->Record()))
          routed.push_back(job->Record().ipAddress);
      }
      SendUnicastDiscoveries(routed);
      for (auto& job : jobs) {
        if (job->PassDue(now)) job->PassSent(now);
      }
    }
    for (auto& job : jobs) {
      // The call stands on the right of |=, so the remaining events are still taken and tried
      // after a failed write. The loss is acted on at the top of the next pass.
      for (const std::string& e : job->TakeEvents()) outputLost |= !progress.Log(*job, e);
    }
    outputLost |= !progress.Draw(jobs, now);
    bool allDone = true;
    for (auto& job : jobs) allDone = allDone && job->Done();
    if (allDone) break;

    // Wakes for the earliest deadline: a job due in 40 ms cuts the 250 ms wait to 40.
    Clock::time_point until = now + kProgressPeriod;
    for (auto& job : jobs) {
      if (!job->Done() && job->NextDue() < until) until = job->NextDue();
    }
    net.WaitOnce(
        until,
        [&](std::span<const uint8_t> d, uint32_t from) {
          auto reply = ReadSwitchReply(d, from, CurrentSettings().protocolId);
          if (!reply) return;
          // Every job sees each reply and picks out its own. The time is read anew, since now
          // dates from before the wait.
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
  // Forced, so that the block's last state is the final one.
  progress.Draw(jobs, Clock::now(), true);

  OutputTable verdicts;
  verdicts.columns = VerdictColumns();
  // job advances only for entries that have a record: with the first of three entries refused, the
  // second takes jobs[0] and the third jobs[1].
  size_t ok = 0, job = 0;
  for (const Entry& e : entries) {
    if (e.record == nullptr) {
      // Bytes and seconds are JSON numbers, so a refused switch gets zeros there and not empty
      // cells.
      verdicts.rows.push_back({e.target, "", "", "0", "0.00", e.refused});
      continue;
    }
    const UpgradeJob& j = *jobs[job++];
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f", j.UploadSeconds());
    verdicts.rows.push_back({e.target, std::string(FieldText(j.Record().ipText)),
                             std::string(FieldText(j.Record().macText)),
                             std::to_string(j.BytesSent()), seconds, j.Verdict()});
    ok += j.Succeeded() ? 1 : 0;
  }
  // Refusals count as failures: three switches named, one refused and two upgraded, give "2 of 3
  // switches upgraded, 1 failed" and kExitFailed.
  const std::string summary =
      std::to_string(ok) + " of " + std::to_string(entries.size()) + " switches upgraded" +
      (ok < entries.size() ? ", " + std::to_string(entries.size() - ok) + " failed"
                           : std::string());
  WriteVerdicts(verdicts, summary, common.output);
  return ok == entries.size() ? kExitOk : kExitFailed;
}

}  // namespace quorix::cli
