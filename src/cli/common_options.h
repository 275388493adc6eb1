// The options the commands share, in one table: getopt's long and short forms,
// the words quorix-cli takes before a command and the help's "common options"
// block are all made from it; the parsers of seconds and counts are shared.
#pragma once

#include <getopt.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
  kOptFields,
  kOptNoHeader,
  kOptQuiet,
  kOptRetries,
  kOptWide,
  kOptFirst = 1100,  // a subcommand's own options start here
};

// Which of the optional groups a command takes (--help, --ecf and --quiet are
// always there).
struct OptionSet {
  bool format = false;  // --format, --wide, --fields, --no-header
  bool wait = false;    // --wait, --timeout
  bool password = false;
  bool retries = false;
};

// Every group: what may come before a command, whichever it is.
inline constexpr OptionSet kAllOptionGroups = {
    .format = true, .wait = true, .password = true, .retries = true};

// Why --password is refused, wherever it is given.
inline constexpr const char* kPasswordOnArgvRefusal =
    "passwords are not taken from the command line (other users can read it): use the "
    "prompt, --password-file FILE or --password-stdin";

// getopt_long's entries for the common options of set (the long forms).
std::vector<option> CommonLongOptions(OptionSet set);
// getopt's short forms of set, each letter followed by ':' when it takes a value.
std::string CommonShortOptions(OptionSet set);
// The id of a short option letter, or 0.
int CommonShortOptionId(int letter);

// The "common options:" lines of a command's --help for set, within 80 columns.
std::string CommonOptionsHelp(OptionSet set);

// quorix-cli's words after the program name: the common options given before
// the command move after it, so that `quorix-cli --ecf F discover` is
// `quorix-cli discover --ecf F`. command is the index of the command's word in
// words (words.size() when there is none); error is set for an option that is
// not a common one or lacks its value.
struct LeadingOptions {
  std::vector<std::string> options;  // as given, values included
  size_t command = 0;
  bool help = false;  // --help or -h among them
  bool version = false;
  std::string error;
};
LeadingOptions TakeLeadingOptions(const std::vector<std::string>& words);

// The shared parsers of option values. Seconds: a decimal number from min to a
// day; counts: a whole number from min to max.
std::optional<std::chrono::milliseconds> ParseSeconds(std::string_view text, double min = 0);
// The same, for options kept as seconds.
std::optional<double> ParseSecondsValue(std::string_view text, double min = 0);
std::optional<long> ParseCount(std::string_view text, long min, long max);

}  // namespace quorix::cli
