#include <iostream>

#include "cli/cli_common.h"
#include "cli/commands.h"
#include "cli/device_columns.h"
#include "cli/exit_status.h"
#include "settings/settings.h"

namespace quorix::cli {

namespace {

constexpr const char* kUsage =
    "usage: quorix-cli discover [--wait SECONDS] [--format table|json|csv] [--ecf FILE]\n"
    "One discovery on every interface (broadcast, then multicast); the switches that\n"
    "answer within the wait (default 3 s) are printed one per row.\n";

}  // namespace

int RunDiscover(int argc, char** argv) {
  ParsedArgs args = ParseArgs(argc, argv, {}, {.format = true, .wait = true});
  CommonValues common;
  if (args.help) {
    std::cout << kUsage;
    return kExitOk;
  }
  if (args.error.empty() && TakeCommonValues(args, common) && !args.positionals.empty()) {
    args.error = "discover takes no arguments";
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
  CliNetwork net(CurrentSettings());
  SwitchCollector collector(CurrentSettings().protocolId);
  if (std::string e = Discover(net, collector, common.wait); !e.empty()) {
    PrintError(e);
    return kExitFailed;
  }
  Write(std::cout, DeviceTableOf(collector.Sorted()), common.format);
  return kExitOk;
}

}  // namespace quorix::cli
