#include "cli/common_options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace quorix::cli {

namespace {

enum class OptionGroup { Always, Format, Wait, Password, Retries };

// One common option: its forms, the group that brings it, its help line.
struct CommonOptionEntry {
  int id;
  const char* name;  // the long form
  char shortName;    // 0: none
  OptionGroup group;
  const char* value;  // the value's name in the help; nullptr: takes none
  const char* help;   // nullptr: not shown (refused with a reason)
};

constexpr CommonOptionEntry kCommonOptions[] = {
    {kOptFormat, "format", 'o', OptionGroup::Format, "FORMAT",
     "table (the columns that fit the terminal), wide (all\ncolumns), json or csv"},
    {kOptWide, "wide", 0, OptionGroup::Format, nullptr, "the table with all its columns (-o wide)"},
    {kOptFields, "fields", 0, OptionGroup::Format, "KEYS",
     "only these columns, in this order (e.g. ip,mac)"},
    {kOptNoHeader, "no-header", 0, OptionGroup::Format, nullptr, "no header line (table, csv)"},
    {kOptWait, "wait", 'w', OptionGroup::Wait, "SECONDS",
     "how long to wait for answers (default 3)"},
    {kOptWait, "timeout", 0, OptionGroup::Wait, "SECONDS", "the same as --wait"},
    {kOptRetries, "retries", 0, OptionGroup::Retries, "N",
     "send again up to N times (at most 10) after a wait\nwithout an answer"},
    {kOptPasswordFile, "password-file", 0, OptionGroup::Password, "FILE",
     "passwords from FILE, one per line"},
    {kOptPasswordStdin, "password-stdin", 0, OptionGroup::Password, nullptr,
     "passwords from standard input, one per line"},
    // Refused with a reason: other users read the command line.
    {kOptPasswordOnArgv, "password", 0, OptionGroup::Password, "", nullptr},
    {kOptQuiet, "quiet", 'q', OptionGroup::Always, nullptr, "nothing on standard output"},
    {kOptEcf, "ecf", 0, OptionGroup::Always, "FILE",
     "the settings file (default: the window's define.ecf)"},
    {kOptHelp, "help", 'h', OptionGroup::Always, nullptr, "this help"},
};

constexpr size_t kHelpColumn = 28;  // where the options' texts begin

bool InSet(OptionGroup group, OptionSet set) {
  switch (group) {
    case OptionGroup::Always:
      return true;
    case OptionGroup::Format:
      return set.format;
    case OptionGroup::Wait:
      return set.wait;
    case OptionGroup::Password:
      return set.password;
    case OptionGroup::Retries:
      return set.retries;
  }
  return false;
}

const CommonOptionEntry* FindLong(std::string_view name) {
  for (const CommonOptionEntry& o : kCommonOptions)
    if (name == o.name) return &o;
  return nullptr;
}

const CommonOptionEntry* FindShort(char letter) {
  for (const CommonOptionEntry& o : kCommonOptions)
    if (o.shortName != 0 && o.shortName == letter) return &o;
  return nullptr;
}

}  // namespace

std::vector<option> CommonLongOptions(OptionSet set) {
  std::vector<option> out;
  for (const CommonOptionEntry& o : kCommonOptions) {
    if (!InSet(o.group, set)) continue;
    const int arg = o.value == nullptr  ? no_argument
                    : o.help == nullptr ? optional_argument
                                        : required_argument;
    out.push_back({o.name, arg, nullptr, o.id});
  }
  return out;
}

std::string CommonShortOptions(OptionSet set) {
  std::string out;
  for (const CommonOptionEntry& o : kCommonOptions) {
    if (o.shortName == 0 || !InSet(o.group, set)) continue;
    out += o.shortName;
    if (o.value != nullptr) out += ':';
  }
  return out;
}

int CommonShortOptionId(int letter) {
  const CommonOptionEntry* o =
      letter > 0 && letter < 128 ? FindShort(static_cast<char>(letter)) : nullptr;
  return o != nullptr ? o->id : 0;
}

std::string CommonOptionsHelp(OptionSet set) {
  std::string out = "\ncommon options:\n";
  for (const CommonOptionEntry& o : kCommonOptions) {
    if (o.help == nullptr || !InSet(o.group, set)) continue;
    std::string line = "  ";
    line += o.shortName != 0 ? std::string{'-', o.shortName, ',', ' '} : std::string(4, ' ');
    line += std::string("--") + o.name;
    if (o.value != nullptr) line += std::string(" ") + o.value;
    line += line.size() + 2 <= kHelpColumn ? std::string(kHelpColumn - line.size(), ' ')
                                           : "\n" + std::string(kHelpColumn, ' ');
    for (const char* c = o.help; *c != '\0'; ++c) {
      line += *c;
      if (*c == '\n') line += std::string(kHelpColumn, ' ');
    }
    out += line + '\n';
  }
  return out;
}

LeadingOptions TakeLeadingOptions(const std::vector<std::string>& words) {
  LeadingOptions out;
  size_t i = 0;
  auto takeValue = [&](const std::string& option) {
    if (i + 1 >= words.size()) {
      out.error = "option needs a value: " + option;
      return false;
    }
    out.options.push_back(words[++i]);
    return true;
  };
  auto unknown = [&](const std::string& option) {
    out.error =
        "unknown option before the command: " + option + ", a command's own options go after it";
  };
  for (; i < words.size() && out.error.empty(); ++i) {
    const std::string& w = words[i];
    if (w == "--") {
      ++i;
      break;
    }
    if (w.size() < 2 || w[0] != '-') break;
    if (w == "--version" || w == "-V") {
      out.version = true;
      continue;
    }
    if (w.starts_with("--")) {
      const size_t eq = w.find('=');
      const std::string name = w.substr(2, eq == std::string::npos ? eq : eq - 2);
      const CommonOptionEntry* o = FindLong(name);
      if (o == nullptr || !InSet(o->group, kAllOptionGroups)) {
        unknown("--" + name);
        break;
      }
      // Its value must not be taken for the command, nor be quoted back.
      if (o->id == kOptPasswordOnArgv) {
        out.error = kPasswordOnArgvRefusal;
        break;
      }
      out.help |= o->id == kOptHelp;
      out.options.push_back(w);
      if (o->value != nullptr && o->help != nullptr && eq == std::string::npos && !takeValue(w))
        break;
      continue;
    }
    // A cluster of short options: -q, -qo json, -ojson, -w3.
    out.options.push_back(w);
    for (size_t k = 1; k < w.size(); ++k) {
      const CommonOptionEntry* o = FindShort(w[k]);
      if (o == nullptr) {
        unknown(std::string{'-', w[k]});
        break;
      }
      out.help |= o->id == kOptHelp;
      if (o->value == nullptr) continue;
      if (k + 1 == w.size()) takeValue(std::string{'-', w[k]});
      break;
    }
  }
  out.command = out.error.empty() ? std::min(i, words.size()) : words.size();
  return out;
}

std::optional<std::chrono::milliseconds> ParseSeconds(std::string_view text, double min) {
  const std::string s(text);
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(s.c_str(), &end);
  if (s.empty() || *end != '\0' || errno != 0 || !std::isfinite(v) || v < min || v > 86400)
    return std::nullopt;
  return std::chrono::milliseconds(static_cast<long long>(v * 1000));
}

std::optional<double> ParseSecondsValue(std::string_view text, double min) {
  const auto v = ParseSeconds(text, min);
  if (!v) return std::nullopt;
  return std::chrono::duration<double>(*v).count();
}

std::optional<long> ParseCount(std::string_view text, long min, long max) {
  const std::string s(text);
  char* end = nullptr;
  errno = 0;
  const long n = std::strtol(s.c_str(), &end, 10);
  if (s.empty() || *end != '\0' || errno != 0 || n < min || n > max) return std::nullopt;
  return n;
}

}  // namespace quorix::cli
