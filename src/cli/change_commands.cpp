// set, password and dhcp-refresh: the requests of the three dialogs, after their
// checks with their texts, to a switch found by a discovery. A switch in one of this
// PC's subnets is addressed as one of the Monitor List (unicast); another is
// addressed as one of the Discovery List (broadcast, then multicast).
#include <cstring>
#include <iostream>

#include "cli/box_capture.h"
#include "cli/cli_common.h"
#include "cli/commands.h"
#include "cli/exit_status.h"
#include "devices/device_tables.h"
#include "ops/change_password.h"
#include "ops/configuration_set.h"
#include "ops/dhcp_refresh.h"
#include "ops/validation.h"
#include "protocol/bytes.h"
#include "protocol/mgmt.h"
#include "settings/settings.h"

namespace quorix::cli {

namespace {

constexpr const char* kTargetHelp =
    "The switch is found by a discovery (--wait, default 3 s); the switch's answer\n"
    "decides: exit 0 on \"Set Successful\", 1 with the switch's error text.\n"
    "Passwords: a prompt without echo, --password-file FILE or --password-stdin.\n";

constexpr int kDhcpMinRevision = 3;

int Usage(const std::string& error, const char* usage) {
  PrintError(error);
  std::cerr << usage << kTargetHelp;
  return kExitUsage;
}

struct Prepared {
  DeviceRecord record{};
  bool monitorPath = false;
};

// Finds the switch and lays out the process's tables and selection as the window
// would have them with that switch selected.
int FindAndSelect(CliNetwork& net, const Target& target, std::chrono::milliseconds wait,
                  Prepared& out) {
  SwitchCollector collector(CurrentSettings().protocolId);
  std::string error =
      Discover(net, collector, wait, [&] { return collector.Find(target) != nullptr; });
  if (!error.empty()) {
    PrintError(error);
    return kExitFailed;
  }
  const DeviceRecord* found = collector.Find(target);
  if (found == nullptr) {
    PrintError("no switch answered as " + target.text);
    return kExitFailed;
  }
  out.record = *found;
  out.monitorPath = net.IsLocalSubnet(found->ipAddress);

  ClearDeviceTables();
  DeviceSelection& s = Selection();
  s = DeviceSelection{};
  int rows = 0;
  if (out.monitorPath) {
    MonitorTable().slot[0] = out.record;
    s.inMonitorList = true;
    s.index = 0;
    s.monitorRows = 1;
  } else {
    DiscoveryTable().slot[rows++] = out.record;
    s.index = 0;
  }
  for (const DeviceRecord& r : collector.Records()) {
    if (rows >= kTableSize) break;
    if (FieldText(r.macText) == FieldText(out.record.macText)) continue;
    DiscoveryTable().slot[rows++] = r;
  }
  s.discoveryRows = rows;
  return -1;
}

// Waits for the switch's answer to the change request just sent.
int AwaitAnswer(CliNetwork& net, const Prepared& p, uint16_t sequence,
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
          if (c == kReplySetFromDiscovery && reply->sequence != sequence) return;
          answer = reply;
        },
        {});
  }
  if (!answer) {
    PrintError(Interrupted() ? "interrupted before the switch answered"
                             : "the switch did not answer");
    return kExitFailed;
  }
  AdvanceSetSequence();
  if (answer->result != 0) {
    PrintError(answer->errorText);
    return kExitFailed;
  }
  std::cout << "Set Successful" << '\n';
  return kExitOk;
}

// Sends through the dialog's own send function; its failure box becomes the text.
int SendAndAwait(CliNetwork& net, const Prepared& p, int (*send)(),
                 std::chrono::milliseconds wait) {
  BoxCapture boxes;
  const uint16_t sequence = SetSequence();
  if (send() != 0) {
    auto texts = boxes.TextsSince(0);
    PrintError(texts.empty() ? std::string("send failed") : texts.front());
    return kExitFailed;
  }
  return AwaitAnswer(net, p, sequence, wait);
}

struct Common {
  CommonValues values;
  Target target;
};

// Parses the common part; returns an exit status, or -1 to go on.
int Begin(ParsedArgs& args, const char* usage, Common& out) {
  if (args.help) {
    std::cout << usage << kTargetHelp;
    return kExitOk;
  }
  if (!args.error.empty() || !TakeCommonValues(args, out.values)) return Usage(args.error, usage);
  if (args.positionals.size() != 1) return Usage("name one switch: IP or MAC", usage);
  auto target = ParseTarget(args.positionals[0]);
  if (!target) return Usage("not an IP or MAC address: " + args.positionals[0], usage);
  out.target = *target;
  if (std::string e = LoadRunSettings(out.values.ecf); !e.empty()) {
    PrintError(e);
    return kExitUsage;
  }
  return -1;
}

uint32_t DottedOrAllOnes(std::string_view text) {
  uint32_t v = 0;
  return ParseDotted(text, v) ? v : 0xFFFFFFFFu;
}

// --- set ---

constexpr const char* kSetUsage =
    "usage: quorix-cli set IP|MAC [--ip-mode static|dhcp|bootp] [--ip A] [--mask M]\n"
    "                  [--gateway G] [--name N] [--location L] [--group-interval N]\n"
    "                  [--wait SECONDS] [--password-file FILE | --password-stdin] [--ecf FILE]\n";

enum SetOption : int {
  kOptIpMode = kOptFirst,
  kOptIp,
  kOptMask,
  kOptGateway,
  kOptName,
  kOptLocation,
  kOptGroupInterval,
};

struct SetValues {
  std::optional<int> ipMode;
  std::optional<uint32_t> ip, mask, gateway;
  std::optional<std::string> name, location, groupInterval;
};

// The checks that need no switch, run before anything is sent: the fields given,
// through the dialog's own check sequence. Stand-ins for the fields not given are
// valid, so a failure names a given field.
CheckResult PreCheck(const SetValues& v) {
  DeviceRecord scratch{};
  ConfigurationInput in;
  in.systemName = v.name.value_or("");
  in.location = v.location.value_or("");
  in.ipMode = kIpDhcp;
  in.groupIntervalRuns = v.groupInterval.has_value();
  in.groupIntervalText = v.groupInterval.value_or("");
  CheckResult r = ConfigurationCheck(in, scratch);
  if (!r.ok()) return r;
  bool bad = (v.ip && !IsValidHostAddress(*v.ip)) ||
             (v.mask && (!IsValidMaskOctets(*v.mask) || !IsContiguousMask(*v.mask))) ||
             (v.gateway && !IsValidGatewayOctet(*v.gateway)) ||
             (v.ip && v.mask && !IsHostPartValid(*v.ip, *v.mask)) ||
             (v.ip && v.mask && v.gateway && !IsGatewayInSubnet(*v.ip, *v.gateway, *v.mask));
  if (!bad) return CheckResult{};
  ConfigurationInput a;
  a.ipMode = kIpStatic;
  a.ipAddress = v.ip.value_or(0x0A000001u);  // 10.0.0.1
  a.subnetMask = v.mask.value_or(0xFF000000u);
  a.gateway = v.gateway.value_or(0);
  return ConfigurationCheck(a, scratch);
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
  ParsedArgs args = ParseArgs(argc, argv, own, {.wait = true, .password = true});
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
        v.ip = dotted(value, "Invalid IP address.");
        break;
      case kOptMask:
        v.mask = dotted(value, "Invalid subnet mask.");
        break;
      case kOptGateway:
        v.gateway = dotted(value, "Invalid gateway IP address.");
        break;
      case kOptName:
        v.name = value;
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
  Prepared p;
  if (int status = FindAndSelect(net, common.target, common.values.wait, p); status >= 0)
    return status;
  const DeviceRecord& r = p.record;
  const bool loader = r.loaderMode == kLoaderMode;

  // The dialog's fields as it opens them for this switch, then what was given.
  int mode = kIpNotReported;
  bool choice = HasSettableBit(r, kSettableIpModeChoiceBit),
       twoWay = AllowsOption(r, quorix::kOptIpMode);
  if (!loader && (choice || twoWay)) {
    mode = r.ipMode;
    if (!choice && mode == kIpBootp) mode = kIpNotReported;
  }
  // What the dialog would not let the user change for this switch.
  if (loader && (v.name || v.location || v.groupInterval)) {
    PrintError("this switch runs its loader: its name, location and group interval stay");
    return kExitUsage;
  }
  if (v.ipMode) {
    bool allowed = !loader && (choice || (twoWay && *v.ipMode != kIpBootp));
    if (!allowed) {
      PrintError("this switch does not let its IP mode be set to that");
      return kExitUsage;
    }
    mode = *v.ipMode;
  }
  ConfigurationInput in;
  in.systemName = v.name.value_or(std::string(FieldText(r.systemName)));
  in.location = v.location.value_or(std::string(FieldText(r.location)));
  in.passwordEnabled = !loader;
  in.ipMode = mode;
  if (mode == kIpStatic || mode == kIpNotReported) {
    in.ipAddress = v.ip.value_or(r.ipAddress);
    in.subnetMask = v.mask.value_or(DottedOrAllOnes(FieldText(r.maskText)));
    in.gateway = v.gateway.value_or(DottedOrAllOnes(FieldText(r.gatewayText)));
  }
  in.groupIntervalRuns =
      CurrentSettings().multicast_interface_on_off == 1 && r.groupInterval != -1 && !loader;
  if (v.groupInterval && !in.groupIntervalRuns) {
    PrintError(
        "the group interval cannot be set: this switch reports none, or the group "
        "interface is off in the settings");
    return kExitUsage;
  }
  if (in.groupIntervalRuns)
    in.groupIntervalText = v.groupInterval.value_or(std::to_string(r.groupInterval));
  if (in.passwordEnabled) {
    PasswordRead pw = ReadPasswords(common.values.password, {"Password: "});
    if (!pw.error.empty()) {
      PrintError(pw.error);
      return kExitUsage;
    }
    in.password = pw.values[0];
  }

  DeviceRecord& request = ConfigurationRequest();
  std::memset(&request, 0, sizeof request);
  request.ipMode = kIpNotReported;
  request.groupInterval = -1;
  CopyField(request.macText, FieldText(r.macText));
  CopyField(request.productName, FieldText(r.productName));
  CheckResult check = ConfigurationCheck(in, request);
  if (!check.ok()) {
    PrintError(check.message);
    return kExitUsage;
  }
  request.ipMode = static_cast<uint16_t>(mode);
  request.loaderMode = r.loaderMode;
  std::memcpy(request.settableOptions, r.settableOptions, sizeof request.settableOptions);
  return SendAndAwait(net, p, SendConfigurationRequest, common.values.wait);
}

// --- password ---

namespace {
constexpr const char* kPasswordUsage =
    "usage: quorix-cli password IP|MAC [--wait SECONDS]\n"
    "                  [--password-file FILE | --password-stdin] [--ecf FILE]\n"
    "The current password, the new one and its confirmation are asked for (from a file\n"
    "or standard input: one per line; a missing confirmation repeats the new one).\n";
constexpr const char* kDhcpUsage =
    "usage: quorix-cli dhcp-refresh IP|MAC [--wait SECONDS]\n"
    "                  [--password-file FILE | --password-stdin] [--ecf FILE]\n"
    "Only for a switch in DHCP mode of revision 3 or later.\n";
}  // namespace

int RunPassword(int argc, char** argv) {
  ParsedArgs args = ParseArgs(argc, argv, {}, {.wait = true, .password = true});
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
  Prepared p;
  if (int status = FindAndSelect(net, common.target, common.values.wait, p); status >= 0)
    return status;
  DeviceRecord& request = PasswordRequest();
  request = CopySelectedRecord();
  PasswordChangeCheck(pw.values[0], pw.values[1], pw.values[2], request);
  return SendAndAwait(net, p, SendPasswordRequest, common.values.wait);
}

int RunDhcpRefresh(int argc, char** argv) {
  ParsedArgs args = ParseArgs(argc, argv, {}, {.wait = true, .password = true});
  Common common;
  if (int status = Begin(args, kDhcpUsage, common); status >= 0) return status;
  InstallInterruptHandler();
  CliNetwork net(CurrentSettings());
  Prepared p;
  if (int status = FindAndSelect(net, common.target, common.values.wait, p); status >= 0)
    return status;
  // The window offers "DHCP Refresh" only for such a switch.
  if (p.record.ipMode != kIpDhcp || p.record.versionRevision < kDhcpMinRevision) {
    PrintError("DHCP refresh needs a switch in DHCP mode of revision 3 or later");
    return kExitUsage;
  }
  PasswordRead pw = ReadPasswords(common.values.password, {"Password: "});
  if (!pw.error.empty()) {
    PrintError(pw.error);
    return kExitUsage;
  }
  DeviceRecord& request = DhcpRequest();
  request = CopySelectedRecord();
  CopyField(request.password, pw.values[0]);
  return SendAndAwait(net, p, SendDhcpRefreshRequest, common.values.wait);
}

}  // namespace quorix::cli
