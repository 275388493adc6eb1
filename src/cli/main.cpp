// quorix-cli: the utility's operations from the command line, for scripts and for
// many switches at once, on the same core as the window.
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli_common.h"
#include "cli/cli_network.h"
#include "cli/commands.h"
#include "cli/exit_status.h"
#include "platform/file_io.h"

namespace {

constexpr const char* kUsage =
    "usage: quorix-cli [options] <command> [options]\n"
    "       quorix-cli --help | --version\n"
    "quorix-cli <command> --help lists a command's options. The common options below\n"
    "may also come before the command (quorix-cli --ecf FILE discover); a command's\n"
    "own options go after it.\n"
    "\n"
    "commands:\n"
    "  discover        list the switches on every network of this PC\n"
    "  poll            check which switches answer (once, or watching for changes)\n"
    "  set             change a switch's IP settings, name, location, group interval\n"
    "  password        change a switch's password\n"
    "  dhcp-refresh    make a DHCP switch ask for its address again\n"
    "  upgrade         upload firmware to one or many switches\n"
    "  monitor-file    show, edit or export a Monitor List file\n"
    "  serve           poll the switches and serve their state over HTTP\n"
    "\n"
    "Exit status: 0 success, 1 refused by a switch or the network, 2 usage or input\n"
    "error, 3 (poll --once) some switches did not answer.\n";

struct Command {
  const char* name;
  int (*run)(int, char**);
};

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
  const std::vector<std::string> words(argv + 1, argv + argc);
  const quorix::cli::LeadingOptions lead = quorix::cli::TakeLeadingOptions(words);
  if (!lead.error.empty()) return quorix::cli::UsageError(lead.error);
  if (lead.version && lead.command == words.size()) {
    std::cout << "quorix-cli " << QUORIX_VERSION << '\n';
    return quorix::cli::kExitOk;
  }
  const bool help = lead.command < words.size() && words[lead.command] == "help";
  if ((lead.help || help) && (lead.command == words.size() || help)) {
    std::cout << kUsage << '\n' << quorix::cli::CommonOptionsHelp(quorix::cli::kAllOptionGroups);
    return quorix::cli::kExitOk;
  }
  if (lead.command == words.size()) {
    std::cerr << kUsage;
    return quorix::cli::kExitUsage;
  }
  const std::string& name = words[lead.command];
  for (const Command& c : kCommands) {
    if (name != c.name) continue;
    quorix::cli::SetRunName("quorix-cli " + name);
    // The command's own argv: its name, the options given before it, the rest.
    std::vector<std::string> own = {name};
    own.insert(own.end(), lead.options.begin(), lead.options.end());
    own.insert(own.end(), words.begin() + static_cast<long>(lead.command) + 1, words.end());
    std::vector<char*> ownArgv;
    for (std::string& w : own) ownArgv.push_back(w.data());
    ownArgv.push_back(nullptr);
    return c.run(static_cast<int>(own.size()), ownArgv.data());
  }
  return quorix::cli::UsageError("unknown command: " + name);
}
