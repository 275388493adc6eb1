// quorix-ecf: prints and writes define.ecf. The build writes the installed
// default with it from src/res/define.ecf.txt.
//
//   quorix-ecf show FILE
//   quorix-ecf write FILE --from PLAINTEXT
//   quorix-ecf write FILE --protocol-id HEX --base-port N --group A.B.C.D
//                         [--interface-on-off D] [--timer-flag D] [--timer N] [--refresh N]
//   quorix-ecf --help | --version
//
// Options take their value as --opt=value or --opt value; --base-port is
// decimal, or hexadecimal after 0x, as the simulator takes it.
//
// A plain text holds one entry (key=value) a line; the file joins them with CR LF
// and keeps a CR LF after the last value, the two bytes that belong to no value.
#include <getopt.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "settings/define_ecf.h"
#include "settings/ecf_values.h"

namespace {

using namespace quorix;

constexpr int kExitOk = 0;
// For a file that could be read but has a wrong check value or layout. Files that cannot be read
// or written end with kExitUsage, like wrong arguments.
constexpr int kExitCheckFailed = 1;
constexpr int kExitUsage = 2;

// Labels for show, in the order of the entries in the file. They are not the keys that
// WriteFromOptions writes, such as protocol_id and base_port.
const char* const kNames[9] = {
    "protocolId",           "basePort",           "multicastGroup",  "multicast_interface_on_off",
    "multicast_timer_flag", "strlen_multi_timer", "multicast_timer", "refresh_time_len",
    "refresh_time",
};

constexpr const char* kUsage =
    "usage: quorix-ecf show FILE\n"
    "       quorix-ecf write FILE --from PLAINTEXT\n"
    "       quorix-ecf write FILE --protocol-id HEX --base-port N --group A.B.C.D\n"
    "                  [--interface-on-off D] [--timer-flag D] [--timer N] [--refresh N]\n"
    "       quorix-ecf --help | --version\n"
    "  --base-port N   the base UDP port, decimal or 0x hexadecimal (20000 = 0x4E20)\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return kExitUsage;
}

int Show(const std::string& path) {
  FileBytes file = ReadFileBounded(path, kMaxEcfBytes);
  if (file.status != ReadStatus::Ok) {
    std::fprintf(stderr, "quorix-ecf: %s: %s\n", path.c_str(),
                 file.status == ReadStatus::Missing    ? "no such file"
                 : file.status == ReadStatus::TooLarge ? "longer than 1024 bytes"
                                                       : "cannot be read");
    return kExitUsage;
  }
  std::array<std::string, 9> entries;
  EcfStatus status = ReadEcfEntries(file.bytes, entries);
  // Too short a file ends here, while a bad layout goes on below so that the check value is still
  // printed.
  if (status == EcfStatus::BadSize) {
    std::fprintf(stderr, "quorix-ecf: %s: shorter than 4 bytes\n", path.c_str());
    return kExitUsage;
  }
  if (status == EcfStatus::BadLayout) {
    std::printf("fewer than nine entries\n");
  } else {
    for (size_t k = 0; k < entries.size(); ++k) {
      std::printf("%zu %-26s %s", k + 1, kNames[k], entries[k].c_str());
      // The second entry, the base port, is kept as hexadecimal text, so its decimal value is
      // added: 4E20 shows as (20000).
      if (k == 1) std::printf(" (%u)", EcfHex(entries[k], 4));
      std::printf("\n");
    }
  }
  // Works on the raw bytes, so it does not depend on whether the nine entries could be read. 255
  // is the passing value.
  uint8_t check = CheckValue(file.bytes);
  std::printf("check %u: %s\n", check, check == 255 ? "pass" : "FAIL");
  // Success needs both a passing check value and nine readable entries.
  return check == 255 && status == EcfStatus::Ok ? kExitOk : kExitCheckFailed;
}

// An empty text is refused, which is how a missing --protocol-id is caught. The cast is needed
// because isxdigit is undefined for negative char values.
bool IsHex(const std::string& s, size_t maxDigits) {
  if (s.empty() || s.size() > maxDigits) return false;
  for (char c : s)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// Limiting the digits also limits the number: nine digits are at most 999999999, which fits in 32
// bits.
bool IsDecimal(const std::string& s, size_t maxDigits) {
  if (s.empty() || s.size() > maxDigits) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// The text must not be longer than width, or the unsigned subtraction wraps; IsHex(id, 8) sees to
// that before the call. "1a2b" with width 8 becomes "00001A2B".
std::string PadHex(std::string s, size_t width) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return std::string(width - s.size(), '0') + s;
}

// Writes entries joined by CR LF, then CR LF, enciphered and with its trailer;
// the result must read back with the same values.
int WriteEntries(const std::string& path, const std::vector<std::string>& lines) {
  std::string plain;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) plain += "\r\n";
    plain += lines[i];
  }
  std::vector<uint8_t> bytes = BuildDefineEcf(plain, "\r\n");
  EcfValues values;
  // The bytes are read back in memory before the file is touched, so entries that do not work
  // leave an existing file as it was.
  if (bytes.size() > kMaxEcfBytes || ParseDefineEcf(bytes, values) != EcfStatus::Ok) {
    std::fprintf(stderr, "quorix-ecf: the text does not make a readable define.ecf\n");
    return kExitUsage;
  }
  if (!ReplaceFileAtomically(path, bytes)) {
    std::fprintf(stderr, "quorix-ecf: %s: cannot be written\n", path.c_str());
    return kExitUsage;
  }
  return kExitOk;
}

int WriteFromPlain(const std::string& path, const std::string& plainPath) {
  FileBytes file = ReadFileBounded(plainPath, kMaxEcfBytes);
  if (file.status != ReadStatus::Ok) {
    std::fprintf(stderr, "quorix-ecf: %s: cannot be read\n", plainPath.c_str());
    return kExitUsage;
  }
  std::vector<std::string> lines;
  std::string line;
  // Ends one line. Stripping CR makes files with CR LF and with LF give the same entries, and
  // empty lines are skipped so that they do not count towards the nine.
  auto flush = [&] {
    while (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
    line.clear();
  };
  for (uint8_t b : file.bytes) {
    if (b == '\n') {
      flush();
    } else {
      line += static_cast<char>(b);
    }
  }
  // Takes in a last line without a line feed. After a final line feed the line is empty and
  // nothing is added.
  flush();
  // Only the number of entries is checked here; whether they can be read is left to WriteEntries.
  if (lines.size() != 9) {
    std::fprintf(stderr, "quorix-ecf: %s: %zu entries, nine expected\n", plainPath.c_str(),
                 lines.size());
    return kExitUsage;
  }
  return WriteEntries(path, lines);
}

// The map is keyed by the full option name with its dashes, as main stores it. Required options
// fall back to an empty text, which the checks below refuse, so leaving one out gives the same
// message as a wrong value.
int WriteFromOptions(const std::string& path, const std::map<std::string, std::string>& opt) {
  auto get = [&](const char* name, const char* fallback) {
    auto it = opt.find(name);
    return it != opt.end() ? it->second : std::string(fallback);
  };
  std::string id = get("--protocol-id", ""), portText = get("--base-port", "");
  std::string group = get("--group", "");
  std::string onOff = get("--interface-on-off", "1"), flag = get("--timer-flag", "1");
  std::string timer = get("--timer", "125"), refresh = get("--refresh", "15");
  uint16_t port = 0;
  if (!IsHex(id, 8) || !ParseBasePortText(portText, port)) {
    std::fprintf(stderr,
                 "quorix-ecf: --protocol-id takes up to 8 hexadecimal digits, --base-port a "
                 "port up to %u (decimal, or 0x hexadecimal)\n",
                 kMaxBasePort);
    return kExitUsage;
  }
  char portHex[8];
  // The file holds the port as four hexadecimal digits, so 20000 becomes 4E20. A 16-bit port needs
  // no more than four, so with the closing zero it fits the buffer.
  std::snprintf(portHex, sizeof portHex, "%04X", port);
  // The reader takes exactly 15 characters for the group.
  if (group.size() != 15) {
    std::fprintf(stderr, "quorix-ecf: --group must be 15 characters, like 239.255.100.101\n");
    return kExitUsage;
  }
  if (!IsDecimal(onOff, 1) || !IsDecimal(flag, 1) || !IsDecimal(timer, 9) ||
      !IsDecimal(refresh, 9)) {
    std::fprintf(stderr,
                 "quorix-ecf: --interface-on-off and --timer-flag take one digit, "
                 "--timer and --refresh up to nine\n");
    return kExitUsage;
  }
  // The order is part of the format. The two length entries are computed from the texts they
  // describe, so they cannot disagree: a timer of 125 gives strlen_multi_timer=3.
  return WriteEntries(path, {
                                "protocol_id=" + PadHex(id, 8),
                                "base_port=" + std::string(portHex),
                                "multicast_group=" + group,
                                "multicast_interface_on_off=" + onOff,
                                "multicast_timer_flag=" + flag,
                                "strlen_multi_timer=" + std::to_string(timer.size()),
                                "multicast_timer=" + timer,
                                "refresh_time_len=" + std::to_string(refresh.size()),
                                "refresh_time=" + refresh,
                            });
}

}  // namespace

int main(int argc, char** argv) {
  // The letters in the last column are return values, not short options; the loop tests only h and
  // V and finds the others by index. The row of zeros ends the table for getopt_long.
  static const option kOptions[] = {
      {"from", required_argument, nullptr, 'f'},
      {"protocol-id", required_argument, nullptr, 'p'},
      {"base-port", required_argument, nullptr, 'b'},
      {"group", required_argument, nullptr, 'g'},
      {"interface-on-off", required_argument, nullptr, 'i'},
      {"timer-flag", required_argument, nullptr, 't'},
      {"timer", required_argument, nullptr, 'T'},
      {"refresh", required_argument, nullptr, 'r'},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };
  std::map<std::string, std::string> opt;
  // Turns off getopt's own messages; wrong options get the usage text instead.
  opterr = 0;
  // Bounded by the arguments: each pass takes at least one.
  for (int pass = 0; pass < argc; ++pass) {
    // Set again on each pass, because getopt_long fills it only for a long option and an old value
    // would name the wrong one.
    int index = -1;
    // The leading colon makes a missing value return ':' instead of '?'. Short forms exist for h
    // and V alone.
    int c = getopt_long(argc, argv, ":hV", kOptions, &index);
    if (c == -1) break;
    if (c == 'h') {
      std::fputs(kUsage, stdout);
      return kExitOk;
    }
    if (c == 'V') {
      std::printf("quorix-ecf %s\n", QUORIX_VERSION);
      return kExitOk;
    }
    // The index test also protects the table lookup below from -1.
    if (c == '?' || c == ':' || index < 0) return Usage();
    // The name comes from the table, so an abbreviation such as --proto is stored as
    // --protocol-id. If an option is repeated, the last value wins.
    opt[std::string("--") + kOptions[index].name] = optarg;
  }
  // getopt_long moves the plain arguments behind the options, so "write FILE --from X" leaves
  // write and FILE here.
  std::vector<std::string> args(argv + optind, argv + argc);
  if (args.size() == 2 && args[0] == "show" && opt.empty()) return Show(args[1]);
  if (args.size() != 2 || args[0] != "write") return Usage();
  const std::string path = args[1];
  if (opt.count("--from")) {
    // --from supplies all nine entries, so it cannot be combined with options for single values.
    if (opt.size() != 1) return Usage();
    return WriteFromPlain(path, opt["--from"]);
  }
  // A write without options also gets here and fails on the missing protocol id, with a message
  // that names what is needed.
  return WriteFromOptions(path, opt);
}
