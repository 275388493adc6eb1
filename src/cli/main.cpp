// quorix-cli: the utility's operations from the command line, for scripts and for
// many switches at once, on the same core as the window.
#include <cstring>
#include <iostream>
#include <string>

#include "cli/cli_network.h"
#include "cli/commands.h"
#include "cli/exit_status.h"
#include "platform/file_io.h"

namespace {

// Goes to standard output when asked for and to standard error after a mistake, so a script's
// captured output holds no usage text by accident. The command list is written by hand: keep it in
// step with kCommands.
constexpr const char* kUsage =
    "usage: quorix-cli <command> [options]   (quorix-cli <command> --help for its options)\n"
    "       quorix-cli --help | --version\n"
    "\n"
    "commands:\n"
    "  discover        list the switches on every network of this PC\n"
    "  poll            check which switches answer (once, or watching for changes)\n"
    "  set             change a switch's IP settings, name, location, group interval\n"
    "  password        change a switch's password\n"
    "  dhcp-refresh    make a DHCP switch ask for its address again\n"
    "  upgrade         upload firmware to one or many switches\n"
    "  monitor-file    show, edit or export a Monitor List file\n"
    "  serve           poll the switches and serve their state over HTTP (metrics, page)\n"
    "\n"
    "Exit status: 0 success, 1 refused by a switch or the network, 2 usage or input\n"
    "error, 3 (poll --once) some switches did not answer.\n";

struct Command {
  const char* name;
  int (*run)(int, char**);
};

// The only place that ties a name to its function. Names are compared whole, so "disc" does not
// run discover.
constexpr Command kCommands[] = {
    {"discover", quorix::cli::RunDiscover},
    {"poll", quorix::cli::RunPoll},
    {"set", quorix::cli::RunSet},
    {"password", quorix::cli::RunPassword},
    {"dhcp-refresh", quorix::cli::RunDhcpRefresh},
    {"upgrade", quorix::cli::RunUpgrade},
    {"monitor-file", quorix::cli::RunMonitorFile},
    {"serve", quorix::cli::RunServe},
};

}  // namespace

int main(int argc, char** argv) {
  // A save past a file-size limit then fails with its message, as on a full disk.
  quorix::IgnoreFileSizeSignal();
  if (argc < 2) {
    std::cerr << kUsage;
    return quorix::cli::kExitUsage;
  }
  std::string first = argv[1];
  // Tested before the table, so a command named "help" could not be reached.
  if (first == "--help" || first == "-h" || first == "help") {
    std::cout << kUsage;
    return quorix::cli::kExitOk;
  }
  if (first == "--version" || first == "-V") {
    std::cout << "quorix-cli " << QUORIX_VERSION << '\n';
    return quorix::cli::kExitOk;
  }
  for (const Command& c : kCommands) {
    if (first != c.name) continue;
    // Must come before run: CliNetwork passes this name on when it claims the ports in its
    // constructor, and a later change would miss that claim.
    quorix::cli::SetRunName("quorix-cli " + first);
    // Drops the program's own name, so the command finds its name in argv[0]. For "quorix-cli poll
    // --once", argc goes from 3 to 2 and argv[0] is "poll".
    return c.run(argc - 1, argv + 1);
  }
  std::cerr << "quorix-cli: unknown command: " << first << '\n' << kUsage;
  return quorix::cli::kExitUsage;
}
