// quorix-switch-sim: simulated switches for trying the utility out in the test lab.
// Options take their value as --opt=value or --opt value.
#include <getopt.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "settings/define_ecf.h"
#include "settings/ecf_values.h"
#include "sim_runtime.h"
#include "switch_config.h"

using namespace quorix::sim;

namespace {

// Goes to stdout for --help and to stderr after a refused command line. The defaults and limits
// are written out by hand here, so a change to them in the code needs one here too.
constexpr const char* kUsage =
    "usage: quorix-switch-sim [options]\n"
    "  --protocol-id HEX     protocol identifier, 8 hex digits (or --ecf)\n"
    "  --base-port N         base UDP port, decimal or 0x hexadecimal (20000 = 0x4E20);\n"
    "                        switches listen on N+2 (or --ecf)\n"
    "  --group A.B.C.D       multicast group to join and answer on\n"
    "  --ecf FILE            take protocol identifier, base port and group from a\n"
    "                        define.ecf (flags given after it override)\n"
    "  --config FILE         one switch per line: key=value pairs (see README)\n"
    "  --count N             generate N switches (1-512) ...\n"
    "  --first-ip A.B.C.D    ... from this address upwards\n"
    "  --prefix P            ... with this prefix length (default 24)\n"
    "  --set KEY=VALUE       a switch key for every generated switch (repeatable)\n"
    "  --record FILE         write every datagram received and sent, one line each\n"
    "  --store DIR           store each uploaded firmware image in DIR\n"
    "  --run-seconds N       stop after N seconds (default: at SIGTERM or SIGINT)\n"
    "  --tftp-port N         TFTP port (default 69)\n"
    "  --http-port N         serve each switch's status page on this TCP port (80 for\n"
    "                        \"Access web\"); off by default\n"
    "  --interface IF        confine every socket to interface IF\n"
    "  --bind A.B.C.D        bind the sockets to this address instead of 0.0.0.0\n"
    "                        (then only unicast to it arrives)\n"
    "  --add-addresses DEV   add missing switch addresses to DEV with `ip addr add`\n"
    "                        (root, lab namespaces only)\n"
    "  --quiet               no progress lines on stderr\n"
    "  --help, --version     this text; the version\n";

// Binary mode keeps a define.ecf byte for byte. When the file cannot be opened, out is left as it
// was.
bool ReadFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  out = s.str();
  return true;
}

// Options with value 0 share one path in main, which finds their name through the index
// getopt_long sets; the others come back as their letter. A new option needs a row here and a
// branch in main, or it is accepted and ignored. The row of nulls ends the table.
constexpr option kOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {"quiet", no_argument, nullptr, 'q'},
    {"protocol-id", required_argument, nullptr, 0},
    {"base-port", required_argument, nullptr, 0},
    {"group", required_argument, nullptr, 0},
    {"ecf", required_argument, nullptr, 0},
    {"config", required_argument, nullptr, 0},
    {"count", required_argument, nullptr, 0},
    {"first-ip", required_argument, nullptr, 0},
    {"prefix", required_argument, nullptr, 0},
    {"set", required_argument, nullptr, 0},
    {"record", required_argument, nullptr, 0},
    {"store", required_argument, nullptr, 0},
    {"run-seconds", required_argument, nullptr, 0},
    {"tftp-port", required_argument, nullptr, 0},
    {"http-port", required_argument, nullptr, 0},
    {"bind", required_argument, nullptr, 0},
    {"interface", required_argument, nullptr, 0},
    {"add-addresses", required_argument, nullptr, 0},
    {nullptr, 0, nullptr, 0},
};

// Gives 2, the exit status of a refused command line, so main can end with one return statement.
// An empty error prints the usage text alone.
int Usage(const std::string& error) {
  if (!error.empty()) std::fprintf(stderr, "quorix-switch-sim: %s\n", error.c_str());
  std::fputs(kUsage, stderr);
  return 2;
}

}  // namespace

// Applies the options in the order given, then builds the switch list: generated switches first,
// then the config file read into the same list. RunSimulator starts only after all checks have
// passed, and its result is the exit status.
int main(int argc, char** argv) {
  SimOptions opt;
  std::string configPath;
  uint64_t count = 0;
  uint32_t firstIp = 0;
  unsigned prefix = 24;
  std::vector<std::string> sets;
  bool haveProtocol = false, havePort = false;

  // Keeps getopt_long from printing its own messages; Usage names the error instead.
  opterr = 0;
  // Bounded by the arguments: each pass takes at least one.
  for (int pass = 0; pass < argc; ++pass) {
    int index = -1;
    // The leading colon makes a missing value come back as ':' instead of '?', so the two errors
    // get different messages. Only long options set index.
    int c = getopt_long(argc, argv, ":hV", kOptions, &index);
    if (c == -1) break;
    if (c == 'h') {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (c == 'V') {
      std::printf("quorix-switch-sim %s\n", QUORIX_VERSION);
      return 0;
    }
    if (c == 'q') {
      opt.quiet = true;
      continue;
    }
    if (c == '?' || c == ':' || index < 0) {
      // For a long option optind has already moved past the faulty argument, so the one before it
      // is named.
      const char* given = optind > 0 && optind <= argc ? argv[optind - 1] : "";
      return Usage((c == ':' ? "missing value after " : "unknown option ") + std::string(given));
    }
    // Only options with value 0 get this far, and each of them requires a value, so optarg is set.
    const std::string a = std::string("--") + kOptions[index].name;
    const std::string v = optarg;
    uint64_t n = 0;
    if (a == "--protocol-id") {
      // Both 1A2B3C4D and 0x1A2B3C4D are accepted; the prefix is added when absent so that the
      // digits count as hexadecimal.
      std::string hex = v.rfind("0x", 0) == 0 ? v : "0x" + v;
      if (!ParseUnsigned(hex, 0xFFFFFFFFu, n)) return Usage("bad --protocol-id " + v);
      opt.protocolId = static_cast<uint32_t>(n);
      haveProtocol = true;
    } else if (a == "--base-port") {
      if (!quorix::ParseBasePortText(v, opt.basePort)) return Usage("bad --base-port " + v);
      havePort = true;
    } else if (a == "--group") {
      if (!ParseIpv4(v, opt.group) || (opt.group >> 28) != 0xE) return Usage("bad --group " + v);
    } else if (a == "--ecf") {
      std::string bytes;
      if (!ReadFile(v, bytes)) return Usage("cannot read " + v);
      quorix::EcfValues ecf;
      auto status = quorix::ParseDefineEcf(
          {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, ecf);
      if (status != quorix::EcfStatus::Ok) return Usage(v + " is not a readable define.ecf");
      // Trailing spaces and zero bytes are cut, so only the address text itself is parsed.
      std::string group = ecf.multicastGroup;
      while (!group.empty() && (group.back() == ' ' || group.back() == '\0')) group.pop_back();
      if (!ParseIpv4(group, opt.group)) return Usage(v + ": bad group \"" + group + "\"");
      opt.protocolId = ecf.protocolId;
      opt.basePort = ecf.basePort;
      haveProtocol = havePort = true;
    } else if (a == "--config") {
      configPath = v;
    } else if (a == "--count") {
      if (!ParseUnsigned(v, kMaxSwitches, n) || n == 0) return Usage("--count takes 1 to 512");
      count = n;
    } else if (a == "--first-ip") {
      if (!ParseIpv4(v, firstIp)) return Usage("bad --first-ip " + v);
    } else if (a == "--prefix") {
      if (!ParseUnsigned(v, 32, n)) return Usage("bad --prefix " + v);
      prefix = static_cast<unsigned>(n);
    } else if (a == "--set") {
      // Kept as text until the loop is done, so --set may stand before or after --count and
      // --prefix.
      sets.push_back(v);
    } else if (a == "--record") {
      opt.recordPath = v;
    } else if (a == "--store") {
      opt.storeDir = v;
    } else if (a == "--run-seconds") {
      // The cap of 2^30 seconds keeps the later conversion to microseconds, about 1.07e15, well
      // inside int64_t.
      if (!ParseUnsigned(v, 1u << 30, n)) return Usage("bad --run-seconds " + v);
      opt.runSeconds = static_cast<int64_t>(n);
    } else if (a == "--tftp-port" || a == "--http-port") {
      if (!ParseUnsigned(v, 65535, n) || n == 0) return Usage("bad " + a + " " + v);
      (a == "--tftp-port" ? opt.tftpPort : opt.httpPort) = static_cast<uint16_t>(n);
    } else if (a == "--bind") {
      if (!ParseIpv4(v, opt.bindIp)) return Usage("bad --bind " + v);
    } else if (a == "--interface") {
      opt.interface = v;
    } else if (a == "--add-addresses") {
      opt.addDevice = v;
    }
  }
  // Words that are not options are left from optind on; none is accepted.
  if (optind < argc) return Usage(std::string("unexpected argument ") + argv[optind]);
  // Checked after the loop, because either source may supply the values and in any order.
  if (!haveProtocol || !havePort) return Usage("give --ecf, or --protocol-id and --base-port");

  std::vector<SimSwitch> switches;
  std::string error;
  if (count > 0) {
    if (firstIp == 0) return Usage("--count needs --first-ip");
    // Every generated switch starts from this template. The mask is set first, so the --set keys,
    // applied in order, have the last word.
    SimSwitch tmpl;
    tmpl.mask = PrefixMask(prefix);
    for (auto& s : sets) {
      std::vector<std::pair<std::string, std::string>> pairs;
      if (!SplitPairs(s, pairs, error)) return Usage("--set " + s + ": " + error);
      for (auto& [k, val] : pairs) {
        if (!ApplySwitchKey(tmpl, k, val, error)) return Usage("--set " + s + ": " + error);
      }
    }
    switches = GenerateSwitches(tmpl, count, firstIp);
  } else if (!sets.empty()) {
    return Usage("--set applies to --count switches only");
  }
  if (!configPath.empty()) {
    std::string text;
    if (!ReadFile(configPath, text)) return Usage("cannot read " + configPath);
    if (!ParseSwitchFile(text, switches, error)) return Usage(configPath + ": " + error);
  }
  if (switches.empty()) return Usage("no switches: give --config or --count");
  // --count is already limited, but both sources can be used together: 500 generated and 20 from a
  // file make 520.
  if (switches.size() > kMaxSwitches) return Usage("more than 512 switches");
  return RunSimulator(opt, switches);
}
