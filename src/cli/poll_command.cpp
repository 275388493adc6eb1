/*
 * Polls a list of switches and reports which are alive, either once or continuously. RunPoll turns
 * the arguments or a monitor file into Watched entries, then hands them to Once or Watch. Both
 * send with SendPolls and wait in the network's WaitOnce, whose callback passes datagrams to
 * NoteReply; the answered flag set there is what they judge by. Once keeps that flag for its whole
 * run, while Watch clears it every round and counts misses.
 */
#include <array>
#include <ctime>
#include <iostream>
#include <map>

#include "address/address_rules.h"
#include "cli/cli_common.h"
#include "cli/commands.h"
#include "cli/exit_status.h"
#include "cli/poll_plan.h"
#include "devices/liveness.h"
#include "devices/monitor_file.h"
#include "net/transport.h"
#include "protocol/bytes.h"
#include "protocol/mgmt.h"
#include "protocol/printable_text.h"
#include "protocol/text_table.h"
#include "settings/settings.h"

namespace quorix::cli {

namespace {

constexpr const char* kUsage =
    "usage: quorix-cli poll [--monitor-file FILE | IP...] [--once | --watch]\n"
    "                       [--interval SECONDS] [--for SECONDS] [--wait SECONDS]\n"
    "                       [--format table|json|csv] [--fields KEYS] [--no-header]\n"
    "                       [--quiet] [--ecf FILE]\n"
    "Polls the switches (those of the window's Monitor List file by default).\n"
    "  --once      (default) print each switch's state as soon as all answered; exit 0\n"
    "              when all did, 3 when some did not within the wait (default 3 s,\n"
    "              three polls)\n"
    "  --watch     poll every interval (default: the window's refresh time; at least\n"
    "              0.2 s) and print one line per change of state until interrupted (or\n"
    "              for --for seconds); a switch is not alive after three polls without\n"
    "              an answer\n";

enum PollOption : int { kOptMonitorFile = kOptFirst, kOptOnce, kOptWatch, kOptInterval, kOptFor };

// Once uses this as its number of polling rounds, Watch as the number of misses in a row before a
// switch is not alive.
constexpr int kMissedPollsNotAlive = 3;

// The fields missed and state serve Watch; Once decides from answered alone. Unknown differs from
// both other states, so the first verdict of Watch counts as a change and is printed.
struct Watched {
  uint32_t ip = 0;
  std::string mac;  // from the file, when known
  std::string name;
  bool answered = false;
  int missed = 0;
  enum class State { Unknown, Alive, NotAlive } state = State::Unknown;
};

const char* StateText(Watched::State s) {
  return s == Watched::State::Alive ? "alive" : "not alive";
}

// Accepts more than 0 and up to 86400 seconds. Empty text needs its own test, since strtod stops
// at its end as if all had been read; "nan" fails the comparisons. The value is written to out
// even when the result is false.
bool Seconds(const std::string& text, double& out) {
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  return !text.empty() && *end == '\0' && out > 0 && out <= 86400;
}

// The time is UTC, as the Z at the end says, whatever the machine's time zone.
std::string Now() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

// Sends just the first kHeaderSize bytes of the buffer, which is zeroed before each header is
// built so that nothing carries over from the previous switch.
void SendPolls(std::vector<Watched>& switches, bool onlyUnanswered) {
  std::array<uint8_t, kDatagramSize> request{};
  for (Watched& w : switches) {
    if (onlyUnanswered && w.answered) continue;
    request.fill(0);
    BuildHeader(request, kCmdPoll, CurrentSettings().protocolId);
    Network().SendUnicast(w.ip, std::span(request).first(kHeaderSize));
  }
}

// Marks the switch whose reply this is as answered; its MAC and name are noted.
void NoteReply(std::vector<Watched>& switches, std::span<const uint8_t> datagram, uint32_t from) {
  auto reply = ReadSwitchReply(datagram, from, CurrentSettings().protocolId);
  if (!reply || reply->result != 0) return;
  std::string mac(FieldText(reply->record.macText));
  for (Watched& w : switches) {
    // The MAC also matches, so a switch known from the file counts as answering when its reply
    // comes from another address; its ip entry stays as it was. Without the test for an empty MAC,
    // a reply with an empty MAC would match every switch whose MAC is not yet known. The loop does
    // not stop at a match, so duplicates in the list are marked together.
    if (w.ip == from || (!w.mac.empty() && w.mac == mac)) {
      w.answered = true;
      w.mac = mac;
      // A reply without a system name keeps the name already known, such as the one from the
      // monitor file.
      if (reply->record.systemName[0] != 0) w.name = FieldText(reply->record.systemName);
    }
  }
}

// The order of the columns must match the order of the cells built in Once (plain) and PrintChange
// (timed). The lists are static, so the returned reference stays valid.
const std::vector<Column>& StateColumns(bool withTime) {
  static const std::vector<Column> plain = {{"ip", "IP Address"},
                                            {"mac", "MAC Address"},
                                            {"system_name", "System Name"},
                                            {"state", "State"}};
  static const std::vector<Column> timed = {{"time", "Time"},
                                            {"ip", "IP Address"},
                                            {"mac", "MAC Address"},
                                            {"system_name", "System Name"},
                                            {"state", "State"}};
  return withTime ? timed : plain;
}

// An interrupt ends the polling but not the report: the table is still printed, with the switches
// that have not answered shown as not alive.
int Once(CliNetwork& net, std::vector<Watched>& switches, std::chrono::milliseconds wait,
         const OutputOptions& output) {
  const auto start = SteadyClock::now();
  auto allAnswered = [&] {
    for (const Watched& w : switches)
      if (!w.answered) return false;
    return true;
  };
  // Three polls within the wait; done as soon as every switch answered.
  for (int round = 0; round < kMissedPollsNotAlive && Interrupted() == 0 && !allAnswered();
       ++round) {
    SendPolls(switches, true);
    // Deadlines count from the start, so a delay in one round does not push back the next: a wait
    // of 3000 ms gives rounds ending at 1000, 2000 and 3000 ms.
    const auto until = start + wait * (round + 1) / kMissedPollsNotAlive;
    while (SteadyClock::now() < until && Interrupted() == 0 && !allAnswered()) {
      net.WaitOnce(until,
                   [&](std::span<const uint8_t> d, uint32_t from) { NoteReply(switches, d, from); },
                   {});
    }
  }
  OutputTable table;
  table.columns = StateColumns(false);
  for (const Watched& w : switches) {
    table.rows.push_back(
        {DottedText(w.ip), w.mac, w.name,
         StateText(w.answered ? Watched::State::Alive : Watched::State::NotAlive)});
  }
  Write(std::cout, table, output);
  return allAnswered() ? kExitOk : kExitSomeDown;
}

bool PrintChange(RowStream& lines, const Watched& w) {
  return lines.Row(std::cout, {Now(), DottedText(w.ip), w.mac, w.name, StateText(w.state)});
}

// Returns kExitOk when interrupted or when the limit is reached, whatever state the switches are
// in; kExitFailed means the output could not be written.
int Watch(CliNetwork& net, std::vector<Watched>& switches, std::chrono::milliseconds interval,
          std::optional<std::chrono::milliseconds> limit, const OutputOptions& output) {
  RowStream lines(StateColumns(true), output);
  if (!lines.Begin(std::cout)) return kExitFailed;
  const auto start = SteadyClock::now();
  PollPlan plan(interval, start);
  while (Interrupted() == 0 && (!limit || SteadyClock::now() < start + *limit)) {
    const auto now = SteadyClock::now();
    if (plan.Due(now)) {
      // The round that ends now: switches that answered are alive, the others have
      // missed one more poll.
      if (plan.Begin(now)) {
        for (Watched& w : switches) {
          if (w.answered) continue;
          // The count comes first in the condition so that it rises in every missed round. A
          // switch that never answers goes 1, 2, 3 and is printed at the third; after that the
          // state test keeps it from being printed again.
          if (++w.missed >= kMissedPollsNotAlive && w.state != Watched::State::NotAlive) {
            w.state = Watched::State::NotAlive;
            if (!PrintChange(lines, w)) return kExitFailed;
          }
        }
      }
      // Cleared after the misses are counted and before the new polls go out; earlier, every
      // switch would seem to have missed the round.
      for (Watched& w : switches) w.answered = false;
      SendPolls(switches, false);
    }
    auto until = plan.Next();
    // Cuts the wait short at the limit, so that a long interval does not hold the command past
    // --for.
    if (limit && start + *limit < until) until = start + *limit;
    // The callback cannot return from Watch, so it leaves a failed write here. Once it is false,
    // the && below skips further printing.
    bool written = true;
    net.WaitOnce(until,
                 [&](std::span<const uint8_t> d, uint32_t from) {
                   NoteReply(switches, d, from);
                   for (Watched& w : switches) {
                     if (!w.answered) continue;
                     w.missed = 0;
                     if (w.state != Watched::State::Alive) {
                       w.state = Watched::State::Alive;
                       written = written && PrintChange(lines, w);
                     }
                   }
                 },
                 {});
    // Nobody reads the output any more (a closed pipe).
    if (!written) return kExitFailed;
  }
  return kExitOk;
}

}  // namespace

// Checks the arguments before loading settings, and has the list of switches ready before it opens
// the network, so usage errors end the command without a poll being sent.
int RunPoll(int argc, char** argv) {
  const std::vector<option> own = {
      {"monitor-file", required_argument, nullptr, kOptMonitorFile},
      {"once", no_argument, nullptr, kOptOnce},
      {"watch", no_argument, nullptr, kOptWatch},
      {"interval", required_argument, nullptr, kOptInterval},
      {"for", required_argument, nullptr, kOptFor},
  };
  ParsedArgs args = ParseArgs(argc, argv, own, {.format = true, .wait = true});
  if (args.help) {
    std::cout << kUsage;
    return kExitOk;
  }
  CommonValues common;
  std::optional<std::string> file;
  bool watch = false, once = false;
  double interval = 0, limit = 0;
  if (args.error.empty() && TakeCommonValues(args, common)) {
    for (auto& [id, value] : args.options) {
      if (id == kOptMonitorFile) file = value;
      if (id == kOptOnce) once = true;
      if (id == kOptWatch) watch = true;
      if (id == kOptInterval && (!Seconds(value, interval) || interval < kMinPollIntervalSeconds))
        args.error = "--interval must be 0.2 seconds or more";
      if (id == kOptFor && !Seconds(value, limit)) args.error = "bad --for";
    }
    if (once && watch) args.error = "--once and --watch exclude each other";
    if (file && !args.positionals.empty())
      args.error = "give --monitor-file or addresses, not both";
    // The columns depend on the mode, so the field "time" is accepted with --watch and refused
    // without it.
    if (args.error.empty()) args.error = FieldsError(StateColumns(watch), common.output);
  }
  std::vector<Watched> switches;
  for (const std::string& p : args.positionals) {
    uint32_t ip = 0;
    if (!ParseDotted(p, ip)) {
      args.error = "not an IP address: " + p;
      break;
    }
    // As monitor-file add: a broadcast, network, loopback or multicast address
    // would poll no one switch.
    if (ip == 0 || !IsValidHostAddress(ip)) {
      args.error = "Invalid IP address. " + p;
      break;
    }
    switches.push_back({.ip = ip});
  }
  if (!args.error.empty()) {
    PrintError(args.error);
    std::cerr << kUsage;
    return kExitUsage;
  }
  if (std::string e = LoadRunSettings(common.ecf); !e.empty()) {
    PrintError(e);
    return kExitUsage;
  }
  // The settings folder matters here only when the default monitor file is going to be read, that
  // is, with neither addresses nor --monitor-file.
  if (std::string e = switches.empty() && !file ? RefusedSettingsFolder() : ""; !e.empty()) {
    PrintError(e);
    return kExitUsage;
  }
  if (switches.empty()) {
    std::string path = file ? *file : MonitorFilePath();
    auto records = ReadMonitorRecords(path);
    if (!records) {
      PrintError(std::string(kConfigFileError) + ": " + path);
      return kExitUsage;
    }
    for (const DeviceRecord& r : *records) {
      // A record without an address cannot be polled, so it is skipped; a file with nothing but
      // such records ends in the error below.
      if (r.ipAddress == 0) continue;
      switches.push_back({.ip = r.ipAddress,
                          .mac = std::string(FieldText(r.macText)),
                          .name = std::string(FieldText(r.systemName))});
    }
    if (switches.empty()) {
      PrintError("no switches to poll in " + path);
      return kExitUsage;
    }
  }
  InstallInterruptHandler();
  CliNetwork net(CurrentSettings());
  if (std::string e = NoInterfaceError(net); !e.empty()) {
    PrintError(e);
    return kExitFailed;
  }
  // Only Once uses the --wait value; --interval and --for have no effect on it.
  if (!watch) return Once(net, switches, common.wait, common.output);
  // Zero means --interval was not given, as Seconds refuses 0. The refresh time from the settings
  // then applies, or the fallback when that is not positive.
  if (interval <= 0) {
    int refresh = CurrentSettings().refresh_time.load();
    interval = refresh > 0 ? refresh : kFallbackRefreshSeconds;
  }
  std::optional<std::chrono::milliseconds> bound;
  // Without --for the bound stays empty and Watch runs until interrupted. Fractions survive down
  // to the millisecond: 1.5 becomes 1500 ms.
  if (limit > 0) bound = std::chrono::milliseconds(static_cast<long long>(limit * 1000));
  return Watch(net, switches, std::chrono::milliseconds(static_cast<long long>(interval * 1000)),
               bound, common.output);
}

}  // namespace quorix::cli
