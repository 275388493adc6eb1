/*
 * Polls switches by address and prints which of them answer, either once as a table or
 * continuously as one line per change. RunPoll checks the options, collects the addresses from the
 * arguments or a Monitor List file, and opens the network only when all that has passed. Once and
 * Watch then run the same cycle: the Poller says which addresses are due, SendDue polls them, and
 * WaitForReplies feeds the answers back until the next due time. The Poller holds all state of the
 * rounds, and its mayJudge hook keeps a round from being judged unless the network confirms it was
 * answered since the round's start.
 */
#include <array>
#include <cerrno>
#include <ctime>
#include <iostream>
#include <map>

#include "address/address_rules.h"
#include "cli/cli_common.h"
#include "cli/commands.h"
#include "cli/exit_status.h"
#include "cli/monitor_list_load.h"
#include "cli/subnet_edges.h"
#include "devices/liveness.h"
#include "devices/monitor_file.h"
#include "net/transport.h"
#include "protocol/bytes.h"
#include "protocol/mgmt.h"
#include "protocol/printable_text.h"
#include "protocol/text_table.h"
#include "settings/settings.h"
#include "watch/poller.h"

namespace quorix::cli {

namespace {

constexpr const char* kUsage =
    "usage: quorix-cli poll [--monitor-file FILE | IP...] [--once | --watch]\n"
    "                       [--interval SECONDS] [--for SECONDS] [options]\n"
    "Polls the switches (those of the window's Monitor List file by default).\n"
    "  --once      (default) print each switch's state as soon as all answered;\n"
    "              exit 0 when all did, 3 when some did not within the wait\n"
    "              (default 3 s, three polls)\n"
    "  --watch     poll every interval (default: the window's refresh time; at\n"
    "              least 0.2 s) and print one line per change of state until\n"
    "              interrupted (or for --for seconds); a switch is not alive when a\n"
    "              round's three polls within the wait (at most the interval) get\n"
    "              no answer\n"
    "Only an answer from the polled address counts.\n";

constexpr OptionSet kOptions = {.format = true, .wait = true};

enum PollOption : int { kOptMonitorFile = kOptFirst, kOptOnce, kOptWatch, kOptInterval, kOptFor };

// The shortest --interval: polls closer together than a switch's usual answer
// time would mark live switches not alive.
constexpr double kMinPollIntervalSeconds = 0.2;

// Whatever is not Up reads "not alive", a switch still Unknown included.
const char* StateText(SwitchState s) {
  return s == SwitchState::Up ? "alive" : "not alive";
}

// The time in UTC, hence gmtime_r and the literal Z. The text takes 20 characters and its
// terminator, well within the 32 bytes.
std::string Now() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

double UnixNow() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The poll the Monitor List sends, to each address due; an address that cannot
// be sent to is its switch's failure alone. A send that failed for want of room,
// or in the relay to the owner, is no failure of the switch's: the round's next
// poll goes again.
void SendDue(CliNetwork& net, Poller& poller, const std::vector<uint32_t>& due) {
  for (uint32_t ip : due) {
    // They would wait in the relay, and the round is not judged.
    if (net.OwnerSilent()) return;
    std::array<uint8_t, kHeaderSize> request{};
    BuildHeader(request, kCmdPoll, CurrentSettings().protocolId);
    if (Network().SendUnicast(ip, request) != 0) {
      const int error = Network().LastError();
      if (net.Owner() && error != ENOBUFS && error != EAGAIN && error != EWOULDBLOCK)
        poller.NoteUnsendable(ip);
    } else {
      // Only a send that succeeded is noted, with the time it left, taken anew for each address
      // rather than once for the whole list.
      poller.NoteSent(ip, SteadyClock::now());
    }
  }
}

// Hands every reply of one wait to the poller.
void WaitForReplies(CliNetwork& net, Poller& poller, SteadyClock::time_point until) {
  net.WaitOnce(until,
               [&](std::span<const uint8_t> d, uint32_t from) {
                 // A datagram that does not read as a switch's reply under the current protocol id
                 // gives nothing here and is dropped.
                 auto reply = ReadSwitchReply(d, from, CurrentSettings().protocolId);
                 // The reply is stamped by two clocks: the steady one, which Due and NextDue are
                 // also measured by, and the wall clock, which may jump when the time is set.
                 if (reply) poller.OnReply(*reply, from, SteadyClock::now(), UnixNow());
               },
               {});
}

// The order of the columns is the order of the cells in the rows Once and Watch build, so a column
// added here needs its cell there. The lists are static because callers receive a reference.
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

// One round whose window is the wait: done as soon as every switch answered.
int Once(CliNetwork& net, const std::vector<Poller::Listed>& listed, std::chrono::milliseconds wait,
         const OutputOptions& output) {
  // The period is twice the wait, so the window ends well before a next round begins: with a wait
  // of 3 s the round is judged after 3 s, a second one would start at 6 s, and giveUp falls at 18
  // s.
  Poller poller(2 * wait, wait);
  poller.SetListed(listed);
  poller.mayJudge = [&](SteadyClock::time_point start) { return net.AnsweredSince(start); };
  // A round is not judged while the owner is slow to relay; three rounds at most.
  const auto giveUp = SteadyClock::now() + 3 * 2 * wait;
  while (Interrupted() == 0 && poller.RoundsJudged() == 0 && SteadyClock::now() < giveUp) {
    SendDue(net, poller, poller.Due(SteadyClock::now()));
    // Due can itself judge the round, so this is looked at again before another wait.
    if (poller.RoundsJudged() > 0 || poller.AllAnswered()) break;
    WaitForReplies(net, poller, std::min(poller.NextDue(), giveUp));
    if (poller.AllAnswered()) break;
  }
  // Only running out of time until giveUp leads here: the other ways out of the loop are a judged
  // round, answers from all, or an interrupt.
  if (poller.RoundsJudged() == 0 && !poller.AllAnswered() && Interrupted() == 0) {
    PrintError(
        "the owner of the switch ports did not relay throughout the wait: no switch is judged");
    return kExitFailed;
  }
  OutputTable table;
  table.columns = StateColumns(false);
  bool all = true;
  // Rows follow the order in which the switches were listed, not the Poller's own.
  for (const Poller::Listed& l : listed) {
    const WatchedSwitch& w = poller.Switches().at(l.ip);
    all = all && w.answered;
    // The state comes from whether the switch answered, since the loop may have ended on the last
    // answer, before any round was judged.
    table.rows.push_back({DottedText(w.ip), w.mac, w.name,
                          StateText(w.answered ? SwitchState::Up : SwitchState::Down)});
  }
  Write(std::cout, table, output);
  return all ? kExitOk : kExitSomeDown;
}

// A round every interval, each judged when its window (the wait, at most the
// interval) ends; one line per change of state.
int Watch(CliNetwork& net, const std::vector<Poller::Listed>& listed,
          std::chrono::milliseconds interval, std::chrono::milliseconds wait,
          std::optional<std::chrono::milliseconds> limit, const OutputOptions& output) {
  RowStream lines(StateColumns(true), output);
  if (!lines.Begin(std::cout)) return kExitFailed;
  Poller poller(interval, wait);
  poller.SetListed(listed);
  poller.mayJudge = [&](SteadyClock::time_point start) { return net.AnsweredSince(start); };
  net.GoOnWhenOwnerSilent();
  const auto start = SteadyClock::now();
  // Prints the changes gathered since the last call, as TakeChanges hands them over. False means
  // that a row could not be written and the watch should end.
  auto printChanges = [&] {
    for (const Poller::Change& c : poller.TakeChanges()) {
      // Nobody reads the output any more (a closed pipe).
      if (!lines.Row(std::cout, {Now(), DottedText(c.ip), c.mac, c.name, StateText(c.state)}))
        return false;
    }
    return true;
  };
  while (Interrupted() == 0 && (!limit || SteadyClock::now() < start + *limit)) {
    SendDue(net, poller, poller.Due(SteadyClock::now()));
    // Due may have judged a round and found switches silent; their lines go out now rather than
    // after the wait that follows.
    if (!printChanges()) return kExitFailed;
    auto until = poller.NextDue();
    // The wait is cut at the limit: with --for 10 and an interval of 30 s, the command ends after
    // 10 s, not 30.
    if (limit && start + *limit < until) until = start + *limit;
    WaitForReplies(net, poller, until);
    if (!printChanges()) return kExitFailed;
  }
  // Reaching the limit or being interrupted is the normal end, whatever state the switches are in.
  return kExitOk;
}

}  // namespace

int RunPoll(int argc, char** argv) {
  const std::vector<option> own = {
      {"monitor-file", required_argument, nullptr, kOptMonitorFile},
      {"once", no_argument, nullptr, kOptOnce},
      {"watch", no_argument, nullptr, kOptWatch},
      {"interval", required_argument, nullptr, kOptInterval},
      {"for", required_argument, nullptr, kOptFor},
  };
  ParsedArgs args = ParseArgs(argc, argv, own, kOptions);
  if (args.help) {
    std::cout << kUsage << CommonOptionsHelp(kOptions);
    return kExitOk;
  }
  CommonValues common;
  std::optional<std::string> file;
  bool watch = false, once = false;
  // Zero stands for "not given": the parsing below accepts no value under 0.2 for the interval or
  // 0.001 for the limit.
  double interval = 0, limit = 0;
  if (args.error.empty() && TakeCommonValues(args, common)) {
    for (auto& [id, value] : args.options) {
      if (id == kOptMonitorFile) file = value;
      if (id == kOptOnce) once = true;
      if (id == kOptWatch) watch = true;
      if (id == kOptInterval) {
        // The error text spells out the bound, so it has to change together with
        // kMinPollIntervalSeconds.
        const auto v = ParseSecondsValue(value, kMinPollIntervalSeconds);
        if (v)
          interval = *v;
        else
          args.error = "--interval must be 0.2 seconds or more";
      }
      if (id == kOptFor) {
        const auto v = ParseSecondsValue(value, 0.001);
        if (v)
          limit = *v;
        else
          args.error = "bad --for";
      }
    }
    if (once && watch) args.error = "--once and --watch exclude each other";
    if (file && !args.positionals.empty())
      args.error = "give --monitor-file or addresses, not both";
    // The fields are checked against the columns of the chosen mode, as "time" exists only with
    // --watch.
    if (args.error.empty()) args.error = FieldsError(StateColumns(watch), common.output);
  }
  std::vector<Poller::Listed> switches;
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
    // An address typed by hand comes without MAC or name.
    switches.push_back({ip, "", ""});
  }
  if (!args.error.empty()) return UsageError(args.error);
  {
    std::vector<uint32_t> named;
    for (const Poller::Listed& s : switches) named.push_back(s.ip);
    if (std::string e = LocalSubnetEdgeError(named); !e.empty()) {
      PrintError(e);
      return kExitUsage;
    }
  }
  // The settings must be loaded before the network is made from them and before the refresh time
  // is read below.
  if (std::string e = LoadRunSettings(common.ecf); !e.empty()) {
    PrintError(e);
    return kExitUsage;
  }
  // The settings folder matters only when the default Monitor List is to be read, so addresses or
  // --monitor-file skip this check.
  if (std::string e = switches.empty() && !file ? RefusedSettingsFolder() : ""; !e.empty()) {
    PrintError(e);
    return kExitUsage;
  }
  if (switches.empty()) {
    std::string path = file ? *file : MonitorFilePath();
    // The first run has none yet: addresses do without one.
    const std::string orAddresses = file ? "" : "\nOr name the switches: quorix-cli poll IP...";
    MonitorListLoad load = LoadMonitorList(path);
    if (!load.records) {
      PrintError(load.error + orAddresses);
      return kExitUsage;
    }
    for (const DeviceRecord& r : *load.records) {
      // A record without an address leaves nothing to send to.
      if (r.ipAddress == 0) continue;
      switches.push_back(
          {r.ipAddress, std::string(FieldText(r.macText)), std::string(FieldText(r.systemName))});
    }
    // A file can read well and still name no switch, being empty or holding only records without
    // an address.
    if (switches.empty()) {
      PrintError("no switches to poll in " + path + "\n" + HowToMakeAMonitorList(path) +
                 orAddresses);
      return kExitUsage;
    }
  }
  // In place before the loops start, since both end by testing Interrupted().
  InstallInterruptHandler();
  CliNetwork net(CurrentSettings());
  if (std::string e = NoInterfaceError(net); !e.empty()) {
    PrintError(e);
    return kExitFailed;
  }
  // One round is the default, so the once flag serves only to detect the conflict with --watch.
  if (!watch) return Once(net, switches, common.wait, common.output);
  if (interval <= 0) {
    // Without --interval the refresh time counts, in seconds; a value of zero or less gives way to
    // the fallback.
    int refresh = CurrentSettings().refresh_time.load();
    interval = refresh > 0 ? refresh : kFallbackRefreshSeconds;
  }
  std::optional<std::chrono::milliseconds> bound;
  // Converted to whole milliseconds, so 2.5 becomes 2500. Left unset, the watch has no end of its
  // own.
  if (limit > 0) bound = std::chrono::milliseconds(static_cast<long long>(limit * 1000));
  const std::chrono::milliseconds period(static_cast<long long>(interval * 1000));
  // The window may not outlast the period: a wait of 3 s with an interval of 1 s becomes 1 s.
  return Watch(net, switches, period, std::min(common.wait, period), bound, common.output);
}

}  // namespace quorix::cli
