// set, password and dhcp-refresh: the requests of the three dialogs, after their
// checks with their texts, to a switch found by a discovery. A switch in one of this
// PC's subnets, or one behind a router that answered a unicast poll, is addressed
// as one of the Monitor List (unicast); another is addressed as one of the
// Discovery List (broadcast, then multicast).
#include <cstring>
#include <functional>
#include <iostream>

#include "cli/cli_common.h"
#include "cli/commands.h"
#include "cli/exit_status.h"
#include "devices/list_notifications.h"
#include "ops/change_password.h"
#include "ops/configuration_form.h"
#include "ops/configuration_set.h"
#include "ops/dhcp_refresh.h"
#include "ops/validation.h"
#include "protocol/bytes.h"
#include "protocol/mgmt.h"
#include "protocol/switch_answer.h"
#include "res/control_builders.h"
#include "settings/settings.h"

namespace quorix::cli {

namespace {

constexpr const char* kTargetHelp =
    "The switch is found by a discovery (--wait, default 3 s; one outside this PC's\n"
    "subnets, named by IP, by a unicast poll first); the switch's answer decides:\n"
    "exit 0 on \"Set Successful\", 1 with the switch's error text. --retries N sends\n"
    "the find and the request again up to N times, each after a wait without an\n"
    "answer. --format json|csv prints the outcome as a row (switch, ip, mac, ok,\n"
    "result, sends; --fields, --no-header); --quiet prints nothing but errors.\n"
    "Passwords: a prompt without echo, --password-file FILE or --password-stdin.\n";

constexpr OptionSet kChangeOptions = {
    .format = true, .wait = true, .password = true, .retries = true};

const std::vector<Column>& OutcomeColumns() {
  static const std::vector<Column> columns = {
      {"switch", "Switch"},   {"ip", "IP Address"},
      {"mac", "MAC Address"}, {"ok", "OK", JsonKind::Boolean},
      {"result", "Result"},   {"sends", "Sends", JsonKind::Number},
  };
  return columns;
}

struct Common {
  CommonValues values;
  Target target;
};

// The switch a command changes, as the discovery found it, and the others that
// answered.
struct Found {
  DeviceRecord record{};
  // In one of this PC's subnets, or behind a router: as a Monitor List switch.
  bool unicast = false;
  std::vector<DeviceRecord> others;

  ChangeTarget Target() const { return CommandTarget(record, unicast); }
  // The dialog's duplicate rule as the window would apply it with the switch
  // selected in the list it would be in: a Monitor List switch's new address must
  // not be another found switch's; a Discovery List switch is checked against the
  // Monitor List only, which a command does not have.
  DuplicateCheck Duplicate() const {
    if (!unicast) return {};
    return [this](uint32_t address) {
      for (const DeviceRecord& r : others)
        if (r.ipAddress == address) return true;
      return false;
    };
  }
};

// What the switch answered, as the script asked to see it. The table form is the
// dialog's own: "Set Successful", or the switch's text on standard error.
int Report(const Common& c, const Found& p, bool ok, const std::string& text, int sends) {
  if (!ok) PrintError(text);
  const OutputOptions& output = c.values.output;
  if (output.format == Format::Table) {
    if (ok && !output.quiet) std::cout << text << '\n';
  } else {
    OutputTable row;
    row.columns = OutcomeColumns();
    row.rows.push_back({c.target.text, std::string(FieldText(p.record.ipText)),
                        std::string(FieldText(p.record.macText)), ok ? "yes" : "no", text,
                        std::to_string(sends)});
    Write(std::cout, row, output);
  }
  return ok ? kExitOk : kExitFailed;
}

int FindSwitch(CliNetwork& net, const Common& c, Found& out) {
  if (std::string e = NoInterfaceError(net); !e.empty()) {
    PrintError(e);
    return kExitFailed;
  }
  const Target& target = c.target;
  SwitchCollector collector(CurrentSettings().protocolId);
  FindResult find = FindSwitches(net, collector, {target}, c.values.wait, c.values.retries);
  if (!find.error.empty()) {
    PrintError(find.error);
    return kExitFailed;
  }
  const DeviceRecord* found = collector.Find(target);
  if (found == nullptr) {
    PrintError("no switch answered as " + target.text);
    return kExitFailed;
  }
  out.record = *found;
  out.unicast = net.IsLocalSubnet(found->ipAddress) || find.ReachedByUnicast(*found);
  for (const DeviceRecord& r : collector.Records())
    if (FieldText(r.macText) != FieldText(out.record.macText)) out.others.push_back(r);
  return -1;
}

// Waits for the switch's answer to the change request just sent.
std::optional<SwitchReply> AwaitAnswer(CliNetwork& net, const Found& p, uint16_t sequence,
                                       std::chrono::milliseconds wait) {
  const auto until = SteadyClock::now() + wait;
  std::optional<SwitchReply> answer;
  std::string_view mac = FieldText(p.record.macText);
  while (!answer && SteadyClock::now() < until && Interrupted() == 0) {
    net.WaitOnce(
        until,
        [&](std::span<const uint8_t> d, uint32_t from) {
          if (answer) return;
          auto reply = ReadSwitchReply(d, from, CurrentSettings().protocolId);
          if (!reply) return;
          const uint16_t c = reply->command;
          if (c != kReplySetFromDiscovery && c != kReplySetFromMonitor && c != kReplySetLoader)
            return;
          if (FieldText(reply->record.macText) != mac) return;
          // A stale or repeated answer from the Discovery List's request.
          if (JudgeReply(*reply, sequence) == ReplyVerdict::Stale) return;
          answer = reply;
        },
        {});
  }
  return answer;
}

// Sends with the dialog's own send function (its failure text is the error),
// again with the same sequence after each wait without an answer.
int SendAndAwait(CliNetwork& net, const Common& c, const Found& p,
                 const std::function<std::string()>& send) {
  const uint16_t sequence = CurrentSetSequence();
  std::optional<SwitchReply> answer;
  int sends = 0;
  while (!answer && sends <= c.values.retries && Interrupted() == 0) {
    if (std::string e = send(); !e.empty()) return Report(c, p, false, e, sends + 1);
    ++sends;
    answer = AwaitAnswer(net, p, sequence, c.values.wait);
  }
  if (!answer) {
    return Report(
        c, p, false,
        Interrupted() ? "interrupted before the switch answered" : "the switch did not answer",
        sends);
  }
  AdvanceSetSequence();
  if (answer->result != 0) {
    // The switch may have taken a request whose answer was lost: a password
    // already changed then refuses the repeat.
    std::string text = answer->errorText;
    if (sends > 1)
      text += " (after " + std::to_string(sends) +
              " sends: an earlier one may have been applied without its answer arriving)";
    return Report(c, p, false, text, sends);
  }
  return Report(c, p, true, "Set Successful", sends);
}

// Parses the common part; returns an exit status, or -1 to go on.
int Begin(ParsedArgs& args, const char* usage, Common& out) {
  if (args.help) {
    std::cout << usage << kTargetHelp << CommonOptionsHelp(kChangeOptions);
    return kExitOk;
  }
  if (!args.error.empty() || !TakeCommonValues(args, out.values)) return UsageError(args.error);
  if (args.positionals.size() != 1) return UsageError("name one switch: IP or MAC");
  auto target = ParseTarget(args.positionals[0]);
  if (!target) return UsageError("not an IP or MAC address: " + args.positionals[0]);
  if (std::string e = FieldsError(OutcomeColumns(), out.values.output); !e.empty())
    return UsageError(e);
  out.target = *target;
  if (std::string e = LoadRunSettings(out.values.ecf); !e.empty()) {
    PrintError(e);
    return kExitUsage;
  }
  return -1;
}

// --- set ---

constexpr const char* kSetUsage =
    "usage: quorix-cli set IP|MAC [--ip-mode static|dhcp|bootp] [--ip A] [--mask M]\n"
    "                  [--gateway G] [--name N] [--location L] [--group-interval N]\n"
    "                  [options]\n";

enum SetOption : int {
  kOptIpMode = kOptFirst,
  kOptIp,
  kOptMask,
  kOptGateway,
  kOptName,
  kOptLocation,
  kOptGroupInterval,
};

using SetValues = ConfigurationChange;

// The checks that need no switch, run before anything is sent: the fields given,
// through the dialog's own check sequence. Stand-ins for the fields not given are
// valid, so a failure names a given field.
CheckResult PreCheck(const SetValues& v) {
  DeviceRecord scratch{};
  ConfigurationInput in;
  in.systemName = v.systemName.value_or("");
  in.location = v.location.value_or("");
  in.ipMode = kIpDhcp;
  in.groupIntervalRuns = v.groupInterval.has_value();
  in.groupIntervalText = v.groupInterval.value_or("");
  CheckResult r = ConfigurationCheck(in, {}, scratch);
  if (!r.ok()) return r;
  const auto& ip = v.ipAddress;
  const auto& mask = v.subnetMask;
  const auto& gateway = v.gateway;
  bool bad = (ip && !IsValidHostAddress(*ip)) ||
             (mask && (!IsValidMaskOctets(*mask) || !IsContiguousMask(*mask))) ||
             (gateway && !IsValidGatewayOctet(*gateway)) ||
             (ip && mask && !IsHostPartValid(*ip, *mask)) ||
             (ip && mask && gateway && !IsGatewayInSubnet(*ip, *gateway, *mask));
  if (!bad) return CheckResult{};
  ConfigurationInput a;
  a.ipMode = kIpStatic;
  a.ipAddress = ip.value_or(0x0A000001u);  // 10.0.0.1
  a.subnetMask = mask.value_or(0xFF000000u);
  a.gateway = gateway.value_or(0);
  return ConfigurationCheck(a, {}, scratch);
}

}  // namespace

int RunSet(int argc, char** argv) {
  const std::vector<option> own = {
      {"ip-mode", required_argument, nullptr, kOptIpMode},
      {"ip", required_argument, nullptr, kOptIp},
      {"mask", required_argument, nullptr, kOptMask},
      {"gateway", required_argument, nullptr, kOptGateway},
      {"name", required_argument, nullptr, kOptName},
      {"location", required_argument, nullptr, kOptLocation},
      {"group-interval", required_argument, nullptr, kOptGroupInterval},
  };
  ParsedArgs args = ParseArgs(argc, argv, own, kChangeOptions);
  Common common;
  if (int status = Begin(args, kSetUsage, common); status >= 0) return status;

  SetValues v;
  auto dotted = [&](const std::string& text, const char* invalid) -> std::optional<uint32_t> {
    uint32_t value = 0;
    if (ParseDotted(text, value)) return value;
    args.error = invalid;
    return std::nullopt;
  };
  for (auto& [id, value] : args.options) {
    switch (id) {
      case kOptIpMode:
        if (value == "static")
          v.ipMode = kIpStatic;
        else if (value == "dhcp")
          v.ipMode = kIpDhcp;
        else if (value == "bootp")
          v.ipMode = kIpBootp;
        else
          args.error = "--ip-mode must be static, dhcp or bootp";
        break;
      case kOptIp:
        v.ipAddress = dotted(value, "Invalid IP address.");
        break;
      case kOptMask:
        v.subnetMask = dotted(value, "Invalid subnet mask.");
        break;
      case kOptGateway:
        v.gateway = dotted(value, "Invalid gateway IP address.");
        break;
      case kOptName:
        v.systemName = value;
        break;
      case kOptLocation:
        v.location = value;
        break;
      case kOptGroupInterval:
        v.groupInterval = value;
        break;
    }
  }
  if (!args.error.empty()) {
    PrintError(args.error);
    return kExitUsage;
  }
  if (CheckResult pre = PreCheck(v); !pre.ok()) {
    PrintError(pre.message);
    return kExitUsage;
  }

  InstallInterruptHandler();
  CliNetwork net(CurrentSettings());
  Found found;
  if (int status = FindSwitch(net, common, found); status >= 0) return status;

  // The dialog's form for this switch, changed as the options say; what the
  // dialog would not take or send is refused before anything is sent.
  const ConfigurationForm form =
      OpenConfigurationForm(found.record, CurrentSettings().multicast_interface_on_off == 1);
  ConfigurationInput in;
  if (CheckResult c = ChangeForm(form, v, in); !c.ok()) {
    PrintError(c.message);
    return kExitUsage;
  }
  if (in.passwordEnabled) {
    PasswordRead pw =
        ReadPasswords(common.values.password, {"Password: "}, [&] { net.ServeBriefly(); });
    if (!pw.error.empty()) {
      PrintError(pw.error);
      return kExitUsage;
    }
    in.password = pw.values[0];
  }
  DeviceRecord request{};
  if (CheckResult c = BuildConfigurationRequest(form, in, found.Duplicate(), request); !c.ok()) {
    PrintError(c.message);
    return kExitUsage;
  }
  return SendAndAwait(net, common, found,
                      [&] { return SendConfigurationRequest(request, found.Target()); });
}

// --- password ---

namespace {
constexpr const char* kPasswordUsage =
    "usage: quorix-cli password IP|MAC [options]\n"
    "The current password, the new one and its confirmation are asked for (from a\n"
    "file or standard input: one per line; a missing confirmation repeats the new\n"
    "one).\n";
constexpr const char* kDhcpUsage =
    "usage: quorix-cli dhcp-refresh IP|MAC [options]\n"
    "Only for a switch in DHCP mode of revision 3 or later.\n";
}  // namespace

int RunPassword(int argc, char** argv) {
  ParsedArgs args = ParseArgs(argc, argv, {}, kChangeOptions);
  Common common;
  if (int status = Begin(args, kPasswordUsage, common); status >= 0) return status;
  PasswordRead pw = ReadPasswords(
      common.values.password, {"Current password: ", "New password: ", "Confirm new password: "});
  if (!pw.error.empty()) {
    PrintError(pw.error);
    return kExitUsage;
  }
  // The lengths, the confirmation and the characters are checked before anything is sent.
  DeviceRecord scratch{};
  if (CheckResult c = PasswordChangeCheck(pw.values[0], pw.values[1], pw.values[2], scratch);
      !c.ok()) {
    PrintError(c.message);
    return kExitUsage;
  }
  InstallInterruptHandler();
  CliNetwork net(CurrentSettings());
  Found found;
  if (int status = FindSwitch(net, common, found); status >= 0) return status;
  DeviceRecord request = found.record;
  PasswordChangeCheck(pw.values[0], pw.values[1], pw.values[2], request);
  return SendAndAwait(net, common, found,
                      [&] { return SendPasswordRequest(request, found.Target()); });
}

int RunDhcpRefresh(int argc, char** argv) {
  ParsedArgs args = ParseArgs(argc, argv, {}, kChangeOptions);
  Common common;
  if (int status = Begin(args, kDhcpUsage, common); status >= 0) return status;
  InstallInterruptHandler();
  CliNetwork net(CurrentSettings());
  Found found;
  if (int status = FindSwitch(net, common, found); status >= 0) return status;
  // The window offers "DHCP Refresh" only for such a switch.
  if (!TakesDhcpRefresh(found.record)) {
    PrintError("DHCP refresh needs a switch in DHCP mode of revision 3 or later");
    return kExitUsage;
  }
  PasswordRead pw =
      ReadPasswords(common.values.password, {"Password: "}, [&] { net.ServeBriefly(); });
  if (!pw.error.empty()) {
    PrintError(pw.error);
    return kExitUsage;
  }
  // The dialog's password box takes at most 12 characters (none is allowed).
  if (pw.values[0].size() > static_cast<size_t>(kPasswordLimit)) {
    PrintError(kPasswordLengthText);
    return kExitUsage;
  }
  DeviceRecord request = found.record;
  CopyField(request.password, pw.values[0]);
  return SendAndAwait(net, common, found,
                      [&] { return SendDhcpRefreshRequest(request, found.Target()); });
}

}  // namespace quorix::cli
