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
#include "cli/common_options.h"
#include "cli/output_table.h"
#include "cli/password_input.h"
#include "cli/switch_reply.h"
#include "protocol/device_record.h"

namespace quorix::cli {

struct ParsedArgs {
  std::vector<std::pair<int, std::string>> options;  // id, value ("" without one)
  std::vector<std::string> positionals;
  std::string error;  // a usage error
  bool help = false;
};

// Parses argv (argv[0] is the subcommand) against the subcommand's own options and
// the common ones of set (common_options.h).
ParsedArgs ParseArgs(int argc, char** argv, const std::vector<option>& own, OptionSet common);

// The settings of a run: define.ecf from --ecf or from the window's cfg folder.
// Empty on success, else the text to print.
std::string LoadRunSettings(const std::optional<std::string>& ecfPath);
// The reason when the settings folder is refused, else empty: a command that
// reads the Monitor List there stops on it, --ecf or not.
std::string RefusedSettingsFolder();

// The common options' values.
struct CommonValues {
  std::optional<std::string> ecf;
  OutputOptions output;
  std::chrono::milliseconds wait{3000};
  PasswordSource password;
  int retries = 0;  // change requests and finds sent again after a wait without an answer
};
inline constexpr int kMaxRetries = 10;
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

// Ctrl+C (and SIGTERM, SIGHUP): counted, never fatal; a second one ends the
// process at once.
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
  // A switch's answer (protocol/switch_answer.h: any reply code but 9, result 0)
  // is merged; returns the reply read, whatever it was, so the caller can look at
  // other answers. The caller listens only while its discovery is out.
  std::optional<SwitchReply> Add(std::span<const uint8_t> datagram, uint32_t sourceHostOrder);
  // Answers count only from these addresses (a unicast discovery's); empty: from
  // any (a broadcast one).
  void OnlyFrom(std::vector<uint32_t> addresses) { onlyFrom_ = std::move(addresses); }
  const std::vector<DeviceRecord>& Records() const { return records_; }
  // Sorted by IP address, then MAC.
  std::vector<DeviceRecord> Sorted() const;
  const DeviceRecord* Find(const Target& target) const;

 private:
  uint32_t protocolId_;
  std::vector<uint32_t> onlyFrom_;
  std::vector<DeviceRecord> records_;
};

// One discovery, replies collected for wait or until done() holds.
std::string Discover(CliNetwork& net, SwitchCollector& collector, std::chrono::milliseconds wait,
                     const std::function<bool()>& done = {});
// Replies collected for wait or until done() holds, nothing sent.
void Listen(CliNetwork& net, SwitchCollector& collector, std::chrono::milliseconds wait,
            const std::function<bool()>& done = {});

// Switches found for a command: IP targets outside every local subnet are first
// sent a discovery by unicast, as a switch behind a router is reached, and those
// that answer are reached by unicast (their MACs in `unicast`); then one discovery
// finds the rest. Each step is sent again up to `retries` times while a target
// has not answered.
struct FindResult {
  std::string error;                 // the discovery could not be sent
  std::vector<std::string> unicast;  // MACs of switches that answered by unicast
  bool ReachedByUnicast(const DeviceRecord& r) const;
};
FindResult FindSwitches(CliNetwork& net, SwitchCollector& collector,
                        const std::vector<Target>& targets, std::chrono::milliseconds wait,
                        int retries);

// The discovery request, by unicast to each address. Returns how many could not
// be sent (no route).
size_t SendUnicastDiscoveries(const std::vector<uint32_t>& addresses);

// The addresses of a --target: A.B.C.D, or A.B.C.D/LEN for the hosts of that
// subnet (without its network and broadcast addresses below /31). Appends to out;
// empty on success, else the error.
inline constexpr size_t kMaxTargetAddresses = 4096;
std::string AddTargetAddresses(const std::string& text, std::vector<uint32_t>& out);

// Empty when the network has an interface to send from, else the error to print
// (exit 1: nothing could be sent).
std::string NoInterfaceError(const CliNetwork& net);

// Prints "quorix-cli: <text>" on standard error, each line of the text as SafeText.
void PrintError(const std::string& text);
// A usage error: one line, "quorix-cli: <error> (see quorix-cli <command> --help)",
// for the command ParseArgs last parsed. Returns the usage error's exit status.
int UsageError(const std::string& error);

}  // namespace quorix::cli
