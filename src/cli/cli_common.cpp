/*
 * Turns a command line into options, settings and a list of switches that answered. Arguments pass
 * through ParseArgs, which keeps them as pairs of id and value, then through TakeCommonValues,
 * which takes out the shared ones and leaves the command its own. Settings are loaded next, since
 * the discovery functions read the protocol id from them. Replies from the network go into a
 * SwitchCollector, one record per MAC, and the finding loops stop at a deadline, once their
 * targets have answered, or at an interrupt. Functions that return a string report failure in it;
 * empty means success.
 */
#include "cli/cli_common.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "address/address_rules.h"
#include "cli/box_capture.h"
#include "cli/exit_status.h"
#include "cli/table_width.h"
#include "devices/discovery.h"
#include "devices/reply_apply.h"
#include "net/transport.h"
#include "platform/file_io.h"
#include "protocol/bytes.h"
#include "protocol/mgmt.h"
#include "protocol/printable_text.h"
#include "protocol/switch_answer.h"
#include "settings/config_folder.h"
#include "settings/define_ecf.h"
#include "settings/settings.h"

namespace quorix::cli {

namespace {

// Written by the signal handler and read by the waiting loops, hence a type that a handler may
// write.
volatile sig_atomic_t g_interrupts = 0;

// The first signal is only counted, so the loops can end and the command can say what was done. A
// second one exits at once with 130, the shell's 128 plus SIGINT's 2; _exit is used because it may
// be called in a signal handler.
void OnInterrupt(int) {
  g_interrupts = g_interrupts + 1;
  if (g_interrupts >= 2) _exit(130);
}

// The command ParseArgs last parsed, for the pointer to its help.
std::string& HelpCommand() {
  static std::string command;
  return command;
}

// An option as the user typed it, without a value after '='. getopt names a
// long option by its short letter when it has one (--help=x as 'h'): the word
// is what the user wrote.
std::string OptionWord(const char* word, int letter) {
  // With "--wait=x" the result is "--wait". For a word without a leading "--" the letter getopt
  // stopped at is named, so a bad x inside "-qx" gives "-x" and not the whole cluster.
  std::string w = word != nullptr ? word : "";
  if (letter > 0 && w.rfind("--", 0) != 0) return std::string{'-', static_cast<char>(letter)};
  return w.substr(0, w.find('='));
}

// Whether word is --NAME=VALUE of a known option that takes no value.
bool ValueForAFlag(const char* word, const std::vector<option>& table) {
  const std::string w = word != nullptr ? word : "";
  const size_t eq = w.find('=');
  if (w.rfind("--", 0) != 0 || eq == std::string::npos) return false;
  // For "--quiet=1" eq is 7, so five characters from position 2 give "quiet". The table's closing
  // entry has a null name, which the loop must skip before comparing.
  const std::string name = w.substr(2, eq - 2);
  for (const option& o : table)
    if (o.name != nullptr && name == o.name) return o.has_arg == no_argument;
  return false;
}

}  // namespace

// argv[0] must be the command's own name, since UsageError builds its pointer to the help from it.
// The first error ends the parse, leaving the positionals empty, so callers test error before they
// use them.
ParsedArgs ParseArgs(int argc, char** argv, const std::vector<option>& own, OptionSet common) {
  HelpCommand() = argc > 0 ? argv[0] : "";
  std::vector<option> table = own;
  for (const option& o : CommonLongOptions(common)) table.push_back(o);
  // getopt_long finds the end of the table by this all-zero entry.
  table.push_back({nullptr, 0, nullptr, 0});
  // ':' first: a missing value is told apart from an unknown option.
  const std::string shorts = ":" + CommonShortOptions(common);

  ParsedArgs out;
  optind = 0;  // a full reset of getopt's state
  // getopt prints no message of its own; the caller reports out.error.
  opterr = 0;
  while (true) {
    int c = getopt_long(argc, argv, shorts.c_str(), table.data(), nullptr);
    if (c == -1) break;
    if (c == '?' || c == ':') {
      const char* word = argv[optind - 1];
      // An optopt of 128 or more is the id of a long option and not a letter, so 0 is passed and
      // the typed word is used.
      const std::string bad = OptionWord(word, optopt < 128 ? optopt : 0);
      out.error = c == ':'                     ? "option needs a value: " + bad
                  : ValueForAFlag(word, table) ? "option takes no value: " + bad
                                               : "unknown option: " + bad;
      return out;
    }
    // A short letter becomes the id of its long form, so the code below and the commands need to
    // test one id for both spellings.
    if (int id = CommonShortOptionId(c); id != 0 && c < 128) c = id;
    if (c == kOptHelp) {
      out.help = true;
      // Parsing goes on after help, so both help and error can be set; a caller that wants help to
      // win tests it first.
      continue;
    }
    if (c == kOptPasswordOnArgv) {
      out.error = kPasswordOnArgvRefusal;
      return out;
    }
    // A flag has a null optarg, from which no string may be built; it is stored with an empty
    // value.
    out.options.emplace_back(c, optarg != nullptr ? optarg : "");
  }
  // getopt has moved the non-option words behind the options, so they start at optind wherever
  // they were typed.
  for (int i = optind; i < argc; ++i) out.positionals.emplace_back(argv[i]);
  return out;
}

bool TakeCommonValues(ParsedArgs& args, CommonValues& values) {
  std::vector<std::pair<int, std::string>> rest;
  for (auto& [id, value] : args.options) {
    switch (id) {
      case kOptEcf:
        values.ecf = value;
        break;
      case kOptFormat: {
        auto f = value == "wide" ? Format::Table : ParseFormat(value);
        if (!f) {
          args.error = "--format must be table, wide, json or csv";
          return false;
        }
        values.output.format = *f;
        // This also clears an earlier --wide: "--wide --format table" ends up not wide, "--format
        // table --wide" does.
        values.output.wide = value == "wide";
        break;
      }
      case kOptWide:
        values.output.wide = true;
        break;
      case kOptFields: {
        auto fields = ParseFields(value);
        if (!fields) {
          args.error = "--fields takes keys separated by commas, e.g. --fields ip,mac";
          return false;
        }
        values.output.fields = *fields;
        break;
      }
      case kOptNoHeader:
        values.output.header = false;
        break;
      case kOptQuiet:
        values.output.quiet = true;
        break;
      case kOptRetries: {
        const std::optional<long> n = ParseCount(value, 0, kMaxRetries);
        if (!n) {
          args.error = "--retries must be 0 to " + std::to_string(kMaxRetries);
          return false;
        }
        values.retries = static_cast<int>(*n);
        break;
      }
      case kOptWait: {
        const auto wait = ParseSeconds(value);
        if (!wait) {
          args.error = "--wait must be a number of seconds";
          return false;
        }
        values.wait = *wait;
        break;
      }
      case kOptPasswordFile:
        values.password = {PasswordSource::Kind::File, value};
        break;
      case kOptPasswordStdin:
        values.password = {PasswordSource::Kind::Stdin, ""};
        break;
      default:
        rest.emplace_back(id, value);
        break;
    }
  }
  args.options = std::move(rest);
  values.output.width = StdoutTableWidth();
  return true;
}

std::string LoadRunSettings(const std::optional<std::string>& ecfPath) {
  // Must exist before the loading starts, as the reason for a failure arrives only as a message
  // box text.
  BoxCapture boxes;
  int result;
  ConfigFolderChoice folder;
  if (ecfPath) {
    FileBytes file = ReadFileBounded(*ecfPath, kMaxEcfBytes);
    if (file.status != ReadStatus::Ok) return "cannot read the settings file " + *ecfPath;
    result = LoadSettingsFromBytes(file.bytes, CurrentSettings());
  } else {
    folder = CurrentConfigFolder();
    // Tested before LoadSettings, so nothing is loaded from a refused folder.
    if (folder.use == FolderUse::Refused) return folder.problem;
    result = LoadSettings();
  }
  if (result == 0) return "";
  auto texts = boxes.TextsSince(0);
  std::string error =
      texts.empty() ? std::string("the settings file cannot be read") : texts.front();
  // A read-only folder of the user's could not be given the installed define.ecf.
  if (folder.use == FolderUse::ReadOnly) error += "\n" + folder.problem;
  return error;
}

std::string RefusedSettingsFolder() {
  const ConfigFolderChoice folder = CurrentConfigFolder();
  return folder.use == FolderUse::Refused ? folder.problem : std::string();
}

// An address, when given, decides alone. The MAC comparison is exact, so it relies on both sides
// being twelve lower-case digits without separators.
bool Target::Matches(const DeviceRecord& r) const {
  if (ip) return r.ipAddress == *ip;
  return FieldText(r.macText) == mac;
}

// The dotted form is tried first. Otherwise "00:1A:2b:3C:4d:5E" becomes "001a2b3c4d5e"; a
// separator is taken only after an even, non-zero number of digits, so "001a-2b3c-4d5e" is read
// too.
std::optional<Target> ParseTarget(const std::string& text) {
  Target t;
  t.text = text;
  uint32_t ip = 0;
  if (ParseDotted(text, ip)) {
    t.ip = ip;
    return t;
  }
  std::string digits;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (std::isxdigit(static_cast<unsigned char>(c))) {
      digits += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else if ((c == ':' || c == '-') && digits.size() % 2 == 0 && !digits.empty()) {
      continue;
    } else {
      return std::nullopt;
    }
  }
  if (digits.size() != 12) return std::nullopt;
  t.mac = digits;
  return t;
}

// All three signals share one counter, so a SIGTERM after a Ctrl+C counts as the second and ends
// the process at once.
void InstallInterruptHandler() {
  struct sigaction sa {};
  sa.sa_handler = OnInterrupt;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a wait returns at once
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  // A dropped SSH session: end as after Ctrl+C, with what was done said.
  sigaction(SIGHUP, &sa, nullptr);
}

int Interrupted() {
  return g_interrupts;
}

std::string SendDiscovery() {
  BoxCapture boxes;
  // The qualifier selects the core's function, not this namespace's Discover, which itself calls
  // SendDiscovery.
  if (quorix::Discover() == 0) return "";
  auto texts = boxes.TextsSince(0);
  return texts.empty() ? std::string("Discovery send failed") : texts.front();
}

// The parsed reply is returned even when it is not recorded, because it is no switch answer or its
// sender is not in onlyFrom_. An empty onlyFrom_ admits every sender.
std::optional<SwitchReply> SwitchCollector::Add(std::span<const uint8_t> datagram,
                                                uint32_t sourceHostOrder) {
  std::optional<SwitchReply> reply = ReadSwitchReply(datagram, sourceHostOrder, protocolId_);
  if (!reply || !IsSwitchAnswer(*reply)) return reply;
  if (!onlyFrom_.empty() &&
      std::find(onlyFrom_.begin(), onlyFrom_.end(), sourceHostOrder) == onlyFrom_.end())
    return reply;
  std::string_view mac = FieldText(reply->record.macText);
  for (DeviceRecord& r : records_) {
    if (FieldText(r.macText) == mac) {
      // A repeated answer updates the switch's record in place, so a retry adds no second row.
      MergeReplyRecord(r, reply->record);
      return reply;
    }
  }
  // Growing the vector can move the records, so a pointer from Find must not be kept across an
  // Add.
  records_.push_back(reply->record);
  return reply;
}

std::vector<DeviceRecord> SwitchCollector::Sorted() const {
  std::vector<DeviceRecord> out = records_;
  std::stable_sort(out.begin(), out.end(), [](const DeviceRecord& a, const DeviceRecord& b) {
    if (a.ipAddress != b.ipAddress) return a.ipAddress < b.ipAddress;
    return FieldText(a.macText) < FieldText(b.macText);
  });
  return out;
}

const DeviceRecord* SwitchCollector::Find(const Target& target) const {
  for (const DeviceRecord& r : records_) {
    if (target.Matches(r)) return &r;
  }
  return nullptr;
}

// Only a failed send is an error; when no switch answers, the result is empty too.
std::string Discover(CliNetwork& net, SwitchCollector& collector, std::chrono::milliseconds wait,
                     const std::function<bool()>& done) {
  std::string error = SendDiscovery();
  if (!error.empty()) return error;
  Listen(net, collector, wait, done);
  return "";
}

void Listen(CliNetwork& net, SwitchCollector& collector, std::chrono::milliseconds wait,
            const std::function<bool()>& done) {
  const auto until = SteadyClock::now() + wait;
  // One wait may return before the deadline, hence the loop; done may be an empty function and is
  // tested before it is called.
  while (SteadyClock::now() < until && Interrupted() == 0 && !(done && done())) {
    net.WaitOnce(until, [&](std::span<const uint8_t> d, uint32_t from) { collector.Add(d, from); },
                 {});
  }
}

bool FindResult::ReachedByUnicast(const DeviceRecord& r) const {
  return std::find(unicast.begin(), unicast.end(), FieldText(r.macText)) != unicast.end();
}

size_t SendUnicastDiscoveries(const std::vector<uint32_t>& addresses) {
  std::array<uint8_t, kDatagramSize> request{};
  BuildHeader(request, kCmdDiscovery, CurrentSettings().protocolId);
  size_t failed = 0;
  for (uint32_t ip : addresses) {
    // Only the header goes out. The count of failures lets the caller see that no address could be
    // sent to.
    if (Network().SendUnicast(ip, std::span(request).first(kHeaderSize)) < 0) ++failed;
  }
  return failed;
}

// Targets that did not answer are not an error here; the caller asks the collector. The collector
// should come in empty, since all it holds after the unicast phase is marked as reached by
// unicast.
FindResult FindSwitches(CliNetwork& net, SwitchCollector& collector,
                        const std::vector<Target>& targets, std::chrono::milliseconds wait,
                        int retries) {
  FindResult result;
  auto found = [&](const Target& t) { return collector.Find(t) != nullptr; };
  auto allFound = [&] { return std::all_of(targets.begin(), targets.end(), found); };

  std::vector<uint32_t> remote;
  for (const Target& t : targets) {
    if (t.ip && !net.IsLocalSubnet(*t.ip)) remote.push_back(*t.ip);
  }
  if (!remote.empty()) {
    // A routed switch answers within a round trip; a short wait keeps the
    // discovery for the others prompt.
    const auto step = std::min(wait, std::chrono::milliseconds(1000));
    auto remoteFound = [&] {
      // Targets named by MAC or in a local subnet count as done here, as this phase sends them
      // nothing.
      return std::all_of(targets.begin(), targets.end(), [&](const Target& t) {
        return !t.ip || net.IsLocalSubnet(*t.ip) || found(t);
      });
    };
    // Without this filter, a late answer from some other switch would be marked as reached by
    // unicast. It is lifted again below, or the discovery would drop the others' answers.
    collector.OnlyFrom(remote);
    for (int attempt = 0; attempt <= retries && !remoteFound() && Interrupted() == 0; ++attempt) {
      // No route to any of them: waiting would find nothing.
      if (SendUnicastDiscoveries(remote) == remote.size()) break;
      const auto until = SteadyClock::now() + step;
      while (SteadyClock::now() < until && Interrupted() == 0 && !remoteFound()) {
        net.WaitOnce(
            until, [&](std::span<const uint8_t> d, uint32_t from) { collector.Add(d, from); }, {});
      }
    }
    for (const DeviceRecord& r : collector.Records())
      result.unicast.emplace_back(FieldText(r.macText));
    collector.OnlyFrom({});
  }
  // With retries 2 this sends up to three times, and not at all when the unicast phase found every
  // target.
  for (int attempt = 0; attempt <= retries && !allFound() && Interrupted() == 0; ++attempt) {
    result.error = Discover(net, collector, wait, allFound);
    if (!result.error.empty()) break;
  }
  return result;
}

std::string AddTargetAddresses(const std::string& text, std::vector<uint32_t>& out) {
  const size_t slash = text.find('/');
  uint32_t ip = 0;
  if (!ParseDotted(text.substr(0, slash), ip)) return "not an IP address or subnet: " + text;
  int prefix = 32;
  if (slash != std::string::npos) {
    const std::string len = text.substr(slash + 1);
    char* end = nullptr;
    long n = std::strtol(len.c_str(), &end, 10);
    if (len.empty() || *end != '\0' || n < 0 || n > 32)
      return "not an IP address or subnet: " + text;
    prefix = static_cast<int>(n);
  }
  const uint32_t mask = prefix == 0 ? 0 : 0xFFFFFFFFu << (32 - prefix);
  const uint64_t first = ip & mask;
  // 64 bits, because a /0 counts 2^32 addresses.
  const uint64_t count = uint64_t{1} << (32 - prefix);
  const uint64_t skip = prefix < 31 ? 1 : 0;  // the network and broadcast addresses
  // Checked before the loop and including what earlier calls added, so a huge subnet is refused
  // without filling the list.
  if (count - 2 * skip + out.size() > kMaxTargetAddresses)
    return "at most " + std::to_string(kMaxTargetAddresses) + " target addresses (a /20)";
  for (uint64_t a = first + skip; a < first + count - skip; ++a) {
    const uint32_t address = static_cast<uint32_t>(a);
    if (address == 0 || !IsValidHostAddress(address))
      return "not a host address: " + DottedText(address);
    out.push_back(address);
  }
  return "";
}

std::string NoInterfaceError(const CliNetwork& net) {
  if (!net.Addresses().empty()) return "";
  return "no network interface with an IPv4 address is up: nothing can be sent";
}

void PrintError(const std::string& text) {
  // Errors quote switches' texts and the user's paths: none may drive the
  // terminal. Line breaks stay (the dialogs' texts have them).
  std::string out = "quorix-cli: ";
  // The bound includes the text's size, so an empty text still prints the prefix and a line break.
  // Only the first line carries the prefix.
  for (size_t at = 0; at <= text.size();) {
    size_t end = std::min(text.find('\n', at), text.size());
    out += SafeText(std::string_view(text).substr(at, end - at));
    out += '\n';
    at = end + 1;
  }
  std::cerr << out;
}

// Returns the exit status so that a caller can report and leave in one statement.
int UsageError(const std::string& error) {
  const std::string command = HelpCommand().empty() ? "" : HelpCommand() + " ";
  PrintError(error + " (see quorix-cli " + command + "--help)");
  return kExitUsage;
}

}  // namespace quorix::cli
