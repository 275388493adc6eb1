// What every subcommand shares: its option parsing (getopt_long, so --opt=value
// and --opt value both work), define.ecf, the switch a target names, Ctrl+C, and
// one discovery of the network.
#pragma once

#include <getopt.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_network.h"
#include "cli/output_table.h"
#include "cli/password_input.h"
#include "cli/switch_reply.h"
#include "protocol/device_record.h"

namespace quorix::cli {

// Ids of options several subcommands take.
enum CommonOption : int {
  kOptHelp = 'h',
  kOptEcf = 1000,
  kOptFormat,
  kOptWait,
  kOptPasswordFile,
  kOptPasswordStdin,
  kOptPasswordOnArgv,
  kOptFirst = 1100,  // a subcommand's own options start here
};

struct ParsedArgs {
  std::vector<std::pair<int, std::string>> options;  // id, value ("" without one)
  std::vector<std::string> positionals;
  std::string error;  // a usage error
  bool help = false;
};

// Parses argv (argv[0] is the subcommand) against the subcommand's own options and
// the common ones (--help, --ecf, and --format/--wait/--password-* where allowed).
struct OptionSet {
  bool format = false;
  bool wait = false;
  bool password = false;
};
ParsedArgs ParseArgs(int argc, char** argv, const std::vector<option>& own, OptionSet common);

// The settings of a run: define.ecf from --ecf or from the window's cfg folder.
// Empty on success, else the text to print.
std::string LoadRunSettings(const std::optional<std::string>& ecfPath);

// The common options' values.
struct CommonValues {
  std::optional<std::string> ecf;
  Format format = Format::Table;
  std::chrono::milliseconds wait{3000};
  PasswordSource password;
};
// Takes the common options out of args; false (with args.error set) for a bad value.
bool TakeCommonValues(ParsedArgs& args, CommonValues& values);

// A switch named on the command line: a dotted IPv4 address or a MAC address
// (12 hexadecimal digits, ':' or '-' allowed between pairs).
struct Target {
  std::string text;  // as given
  std::optional<uint32_t> ip;
  std::string mac;  // 12 lower-case digits
  bool Matches(const DeviceRecord& r) const;
};
std::optional<Target> ParseTarget(const std::string& text);

// Ctrl+C (and SIGTERM): counted, never fatal; a second one ends the process at once.
void InstallInterruptHandler();
int Interrupted();

// Sends one discovery as "Discover" does (broadcast, then multicast). Empty, or the
// failure text.
std::string SendDiscovery();

// The switches that answered, merged by MAC address with the tables' rule; no limit
// of 256.
class SwitchCollector {
 public:
  explicit SwitchCollector(uint32_t protocolId) : protocolId_(protocolId) {}
  // A discovery answer (2, or 12 from a loader) is merged; returns the reply read,
  // whatever it was, so the caller can look at other answers.
  std::optional<SwitchReply> Add(std::span<const uint8_t> datagram, uint32_t sourceHostOrder);
  const std::vector<DeviceRecord>& Records() const { return records_; }
  // Sorted by IP address, then MAC.
  std::vector<DeviceRecord> Sorted() const;
  const DeviceRecord* Find(const Target& target) const;

 private:
  uint32_t protocolId_;
  std::vector<DeviceRecord> records_;
};

// One discovery, replies collected for wait or until done() holds.
std::string Discover(CliNetwork& net, SwitchCollector& collector, std::chrono::milliseconds wait,
                     const std::function<bool()>& done = {});

// Prints "quorix-cli: <text>" on standard error, each line of the text as SafeText.
void PrintError(const std::string& text);

}  // namespace quorix::cli
