/*
 * Runs one discovery and prints the switches that answered as a table. The options are checked
 * before the settings are loaded and the network is opened, so a usage error ends the run with
 * nothing sent. The settings must be loaded before the network and the collector are built, since
 * both take values from them. Each attempt then adds to the collector, by Discover or by unicast
 * to the targets followed by Listen, and the table and the exit status are both drawn from what it
 * holds.
 */
#include <iostream>

#include "cli/cli_common.h"
#include "cli/commands.h"
#include "cli/device_columns.h"
#include "cli/exit_status.h"
#include "settings/settings.h"

namespace quorix::cli {

namespace {

constexpr const char* kUsage =
    "usage: quorix-cli discover [--expect N] [--target IP|CIDR ...] [options]\n"
    "One discovery on every interface (broadcast, then multicast); the switches that\n"
    "answer within the wait (default 3 s) are printed one per row. On a terminal (or\n"
    "with COLUMNS set) the table has the columns that fit its width; -o wide, a pipe\n"
    "or a file get all of them.\n"
    "  --expect N       done as soon as N switches answered; exit 3 when fewer did\n"
    "  --target T       instead, send the discovery by unicast to each address T\n"
    "                   names (an IP, or a subnet A.B.C.D/LEN of at most 4096 hosts),\n"
    "                   e.g. switches behind a router, and list what answers from\n"
    "                   them; may be given more than once\n"
    "With --expect, --retries N sends again while fewer answered.\n";

constexpr OptionSet kOptions = {.format = true, .wait = true, .retries = true};

// Numbered from 1100, clear of the common ids (1000 to 1010) and the short letters, because the
// parsing loop tells options apart by id alone.
enum DiscoverOption : int { kOptExpect = kOptFirst, kOptTarget };

}  // namespace

int RunDiscover(int argc, char** argv) {
  const std::vector<option> own = {
      {"expect", required_argument, nullptr, kOptExpect},
      {"target", required_argument, nullptr, kOptTarget},
  };
  ParsedArgs args = ParseArgs(argc, argv, own, kOptions);
  CommonValues common;
  if (args.help) {
    std::cout << kUsage << CommonOptionsHelp(kOptions);
    return kExitOk;
  }
  // 0 stands for no --expect; it cannot be typed, as ParseCount is given a minimum of 1.
  size_t expect = 0;
  std::vector<uint32_t> targets;
  if (args.error.empty() && TakeCommonValues(args, common)) {
    for (auto& [id, value] : args.options) {
      if (id == kOptExpect) {
        const std::optional<long> n = ParseCount(value, 1, 1000000);
        if (!n) args.error = "--expect must be a number of switches";
        expect = n ? static_cast<size_t>(*n) : 0;
      }
      if (id == kOptTarget && args.error.empty()) args.error = AddTargetAddresses(value, targets);
    }
    if (args.error.empty() && !args.positionals.empty()) args.error = "discover takes no arguments";
    if (args.error.empty()) args.error = FieldsError(DeviceColumns(), common.output);
  }
  if (!args.error.empty()) return UsageError(args.error);
  if (std::string e = LoadRunSettings(common.ecf); !e.empty()) {
    PrintError(e);
    return kExitUsage;
  }
  CliNetwork net(CurrentSettings());
  if (std::string e = NoInterfaceError(net); !e.empty()) {
    PrintError(e);
    return kExitFailed;
  }
  SwitchCollector collector(CurrentSettings().protocolId);
  collector.OnlyFrom(targets);
  // Stays false without --expect, so nothing ends the wait early; with --expect 3 it turns true at
  // the third record.
  auto enough = [&] { return expect > 0 && collector.Records().size() >= expect; };
  // --retries 2 allows three sends. An interruption ends the loop, not the run: what was collected
  // is still printed.
  for (int attempt = 0; attempt <= common.retries && Interrupted() == 0; ++attempt) {
    if (targets.empty()) {
      if (std::string e = Discover(net, collector, common.wait, enough); !e.empty()) {
        PrintError(e);
        return kExitFailed;
      }
    } else {
      // Only the addresses that have not answered yet are polled again.
      std::vector<uint32_t> silent;
      for (uint32_t ip : targets) {
        bool answered = false;
        for (const DeviceRecord& r : collector.Records()) answered |= r.ipAddress == ip;
        if (!answered) silent.push_back(ip);
      }
      // A count equal to the list's length is taken as failure for every address. Only the first
      // attempt ends the run on it; a later one goes on, so switches already collected still get
      // printed.
      if (SendUnicastDiscoveries(silent) == silent.size() && !silent.empty() && attempt == 0) {
        PrintError("no route to any of the target addresses");
        return kExitFailed;
      }
      Listen(net, collector, common.wait, enough);
    }
    // Without --expect every attempt is a full wait; retries only make sense with it.
    if (expect == 0 || enough()) break;
  }
  Write(std::cout, DeviceTableOf(collector.Sorted()), common.output);
  // Too few answers change the status, not the output: the rows found are already written.
  return expect > 0 && !enough() ? kExitSomeDown : kExitOk;
}

}  // namespace quorix::cli
