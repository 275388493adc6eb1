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

constexpr const char* kUsageHead =
    "usage: quorix-cli [options] <command> [options]\n"
    "       quorix-cli --help | --version\n"
    "quorix-cli <command> --help lists a command's options. The common options below\n"
    "may also come before the command (quorix-cli --ecf FILE discover); a command's\n"
    "own options go after it.\n"
    "\n"
    "commands:\n";
constexpr const char* kUsageTail =
    "\n"
    "Exit status: 0 success, 1 refused by a switch or the network, 2 usage or input\n"
    "error, 3 (poll --once) some switches did not answer.\n";

// The commands, in the order the help lists them.
struct Command {
  const char* name;
  const char* summary;
  // Gets an argv of its own, with the command's name at index 0, and returns the process's exit
  // status.
  int (*run)(int, char**);
};

// A name has to stay under 16 characters, the width of the help's name column. "help" cannot be
// used as one, since main answers that word before it searches this table.
constexpr Command kCommands[] = {
    {"discover", "list the switches on every network of this PC", quorix::cli::RunDiscover},
    {"poll", "check which switches answer (once, or watching for changes)", quorix::cli::RunPoll},
    {"set", "change a switch's IP settings, name, location, group interval", quorix::cli::RunSet},
    {"password", "change a switch's password", quorix::cli::RunPassword},
    {"dhcp-refresh", "make a DHCP switch ask for its address again", quorix::cli::RunDhcpRefresh},
    {"upgrade", "upload firmware to one or many switches", quorix::cli::RunUpgrade},
    {"monitor-file", "show, edit or export a Monitor List file", quorix::cli::RunMonitorFile},
    {"serve", "poll the switches and serve their state over HTTP", quorix::cli::RunServe},
};

std::string Usage() {
  std::string text = kUsageHead;
  for (const Command& c : kCommands) {
    std::string name = c.name;
    // Pads the name to 16 columns: "dhcp-refresh" has 12 characters and gets 4 spaces. The
    // subtraction is unsigned, so a longer name would wrap to a huge count.
    text += "  " + name + std::string(16 - name.size(), ' ') + c.summary + "\n";
  }
  return text + kUsageTail;
}

}  // namespace

int main(int argc, char** argv) {
  // A save past a file-size limit then fails with its message, as on a full disk.
  quorix::IgnoreFileSizeSignal();
  const std::vector<std::string> words(argv + 1, argv + argc);
  const quorix::cli::LeadingOptions lead = quorix::cli::TakeLeadingOptions(words);
  if (!lead.error.empty()) return quorix::cli::UsageError(lead.error);
  // --version is answered only when no command follows.
  if (lead.version && lead.command == words.size()) {
    std::cout << "quorix-cli " << QUORIX_VERSION << '\n';
    return quorix::cli::kExitOk;
  }
  const bool help = lead.command < words.size() && words[lead.command] == "help";
  // With a command present, a leading --help is not answered here: it travels with the other
  // leading options, so the command prints its own help. The word "help" gives the general text
  // whatever comes after it.
  if ((lead.help || help) && (lead.command == words.size() || help)) {
    std::cout << Usage() << quorix::cli::CommonOptionsHelp(quorix::cli::kAllOptionGroups);
    return quorix::cli::kExitOk;
  }
  // Nothing to run is a usage error, so the text goes to stderr with status 2, while the help that
  // was asked for goes to stdout with 0.
  if (lead.command == words.size()) {
    std::cerr << Usage();
    return quorix::cli::kExitUsage;
  }
  const std::string& name = words[lead.command];
  for (const Command& c : kCommands) {
    if (name != c.name) continue;
    quorix::cli::SetRunName("quorix-cli " + name);
    // The command's own argv: its name, the options given before it, the rest.
    std::vector<std::string> own = {name};
    // "--ecf F discover --expect 3" becomes "discover --ecf F --expect 3", an argc of 5. The
    // leading options go first, so one repeated after the command comes later in the parse.
    own.insert(own.end(), lead.options.begin(), lead.options.end());
    own.insert(own.end(), words.begin() + static_cast<long>(lead.command) + 1, words.end());
    std::vector<char*> ownArgv;
    // These pointers lead into own's strings, so own must not change from here on; it lives until
    // the command returns.
    for (std::string& w : own) ownArgv.push_back(w.data());
    // argv ends with a null pointer, as main's does; argc is taken from own and leaves it out.
    ownArgv.push_back(nullptr);
    return c.run(static_cast<int>(own.size()), ownArgv.data());
  }
  return quorix::cli::UsageError("unknown command: " + name);
}
