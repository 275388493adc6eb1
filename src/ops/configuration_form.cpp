/*
 * Turns a switch's record into a form, and input for that form into a checked request.
 * OpenConfigurationForm settles the values shown and what may change. ChangeForm starts from
 * FormInput and lays a command's changes over it, while the dialog collects its input from its own
 * controls. BuildConfigurationRequest takes either input, validates it and fills the request
 * record. Nothing here sends, and no state is kept between calls.
 */
#include "ops/configuration_form.h"

#include <cstring>

#include "devices/row_display.h"
#include "protocol/option_table.h"
#include "protocol/set_options.h"
#include "protocol/text_codec.h"

namespace quorix {

namespace {

// A text the dotted reader refuses shows as 255.255.255.255.
uint32_t DottedOrAllOnes(std::string_view text) {
  uint32_t v = 0;
  return ParseDotted(text, v) ? v : 0xFFFFFFFFu;
}

CheckResult Refuse(std::string message) {
  return CheckResult{std::move(message), "Error"};
}

// Why the request would not carry a given field, or empty when it would.
std::string NotCarried(const ConfigurationForm& form, uint16_t option) {
  if (AllowsOption(form.selected, option)) return {};
  // The name is read straight from the table entry, so option must be one that FindOption knows.
  return std::string("this switch's settable options exclude its ") + FindOption(option)->name;
}

// Meant for the two modes that close the address fields; any value other than DHCP reads as Bootp.
const char* ModeName(int ipMode) {
  return ipMode == kIpDhcp ? "DHCP" : "Bootp";
}

}  // namespace

ConfigurationForm OpenConfigurationForm(const DeviceRecord& r, bool groupIntervalOn) {
  ConfigurationForm f;
  f.selected = r;
  f.productName = FormatProductName(FieldText(r.productName));
  f.macText = std::string(FieldText(r.macText));
  f.systemName = std::string(FieldText(r.systemName));
  f.location = std::string(FieldText(r.location));
  f.ipAddress = r.ipAddress;
  f.subnetMask = DottedOrAllOnes(FieldText(r.maskText));
  f.gateway = DottedOrAllOnes(FieldText(r.gatewayText));

  // The choice bit opens all three modes. A switch that merely allows the mode option gets static
  // and DHCP, so a recorded Bootp then leaves no mode checked. With neither, the mode stays
  // kIpNotReported and no button opens, yet AddressesEditable still lets the addresses change.
  if (HasSettableBit(r, kSettableIpModeChoiceBit)) {
    f.staticAllowed = f.dhcpAllowed = f.bootpAllowed = true;
    if (r.ipMode == kIpStatic || r.ipMode == kIpDhcp || r.ipMode == kIpBootp) f.ipMode = r.ipMode;
  } else if (AllowsOption(r, kOptIpMode)) {
    f.staticAllowed = f.dhcpAllowed = true;
    if (r.ipMode == kIpStatic || r.ipMode == kIpDhcp) f.ipMode = r.ipMode;
  }

  // Comes after the mode rules because it takes back what they allowed.
  const bool loader = r.loaderMode == kLoaderMode;
  if (loader) {
    // The mode stays checked as the switch has it, but cannot change.
    f.staticAllowed = f.dhcpAllowed = f.bootpAllowed = false;
    f.namesEditable = false;
    f.passwordEditable = false;
  }
  f.groupIntervalShown = groupIntervalOn;
  // An interval of -1 means the switch reported none: the field is then shown empty and stays
  // disabled.
  if (groupIntervalOn && r.groupInterval != -1) {
    f.groupIntervalText = std::to_string(r.groupInterval);
    f.groupIntervalEditable = !loader;
  }
  return f;
}

bool AddressesEditable(int ipMode) {
  return ipMode == kIpStatic || ipMode == kIpNotReported;
}

bool ModeAllowed(const ConfigurationForm& form, int ipMode) {
  switch (ipMode) {
    case kIpStatic:
      return form.staticAllowed;
    case kIpDhcp:
      return form.dhcpAllowed;
    case kIpBootp:
      return form.bootpAllowed;
    default:
      return false;
  }
}

ConfigurationInput FormInput(const ConfigurationForm& form) {
  ConfigurationInput in;
  in.systemName = form.systemName;
  in.location = form.location;
  in.passwordEnabled = form.passwordEditable;
  in.ipMode = form.ipMode;
  if (AddressesEditable(form.ipMode)) {
    in.ipAddress = form.ipAddress;
    in.subnetMask = form.subnetMask;
    in.gateway = form.gateway;
  }
  // The interval's text goes along only when its field is both shown and open, so a switch in
  // loader mode contributes none.
  in.groupIntervalRuns = form.groupIntervalShown && form.groupIntervalEditable;
  if (in.groupIntervalRuns) in.groupIntervalText = form.groupIntervalText;
  return in;
}

// Starts from a fresh FormInput, tests each given change and copies it in, stopping at the first
// refusal. Changes accepted before a refusal remain in the input, so use it only when the result
// is ok.
CheckResult ChangeForm(const ConfigurationForm& form, const ConfigurationChange& change,
                       ConfigurationInput& in) {
  in = FormInput(form);
  const bool loader = form.selected.loaderMode == kLoaderMode;
  if (loader && (change.systemName || change.location || change.groupInterval))
    return Refuse("this switch runs its loader: its name, location and group interval stay");

  // The members are references: value reads the caller's change and into writes straight to the
  // input, so one loop serves both texts.
  struct Text {
    const std::optional<std::string>& value;
    size_t limit;
    uint16_t option;
    const char* name;
    std::string& into;
  };
  for (const Text& t :
       {Text{change.systemName, kSystemNameLimit, kOptSystemName, "system name", in.systemName},
        Text{change.location, kLocationLimit, kOptLocation, "location", in.location}}) {
    if (!t.value) continue;
    // The limit counts bytes, and a text of exactly that size passes: a system name of 15 is
    // taken, one of 16 refused.
    if (t.value->size() > t.limit)
      return Refuse(std::string("the ") + t.name + " is at most " + std::to_string(t.limit) +
                    " characters");
    if (std::string e = NotCarried(form, t.option); !e.empty()) return Refuse(e);
    t.into = *t.value;
  }

  if (change.groupInterval) {
    if (!form.groupIntervalShown || !form.groupIntervalEditable)
      return Refuse(
          "the group interval cannot be set: this switch reports none, or the group "
          "interface is off in the settings");
    if (change.groupInterval->size() > kGroupIntervalDigits)
      return Refuse("the group interval is at most 4 digits");
    if (std::string e = NotCarried(form, kOptGroupInterval); !e.empty()) return Refuse(e);
    in.groupIntervalText = *change.groupInterval;
  }

  // The mode is settled before the addresses, because the tests below go by the new mode.
  // Addresses given with a change from DHCP to static are taken; given with a change from static
  // to DHCP they are refused.
  if (change.ipMode) {
    // In loader mode no mode is allowed, so even naming the current one is refused.
    if (!ModeAllowed(form, *change.ipMode))
      return Refuse("this switch does not let its IP mode be set to that");
    in.ipMode = *change.ipMode;
  }
  const bool addressGiven = change.ipAddress || change.subnetMask || change.gateway;
  if (!AddressesEditable(in.ipMode)) {
    if (addressGiven)
      return Refuse(
          std::string("the IP address, subnet mask and gateway stay while the IP mode is ") +
          ModeName(in.ipMode));
    // The dialog does not read the disabled address fields.
    in.ipAddress = in.subnetMask = in.gateway = 0;
    return CheckResult{};
  }
  // The address fields hold the switch's values until changed.
  in.ipAddress = form.ipAddress;
  // FormInput reads no addresses when the form opened in DHCP or Bootp, so a change to static
  // needs all three loaded here.
  in.subnetMask = form.subnetMask;
  in.gateway = form.gateway;
  struct Address {
    const std::optional<uint32_t>& value;
    uint16_t option;
    uint32_t& into;
  };
  for (const Address& a : {Address{change.ipAddress, kOptIpAddress, in.ipAddress},
                           Address{change.subnetMask, kOptSubnetMask, in.subnetMask},
                           Address{change.gateway, kOptGateway, in.gateway}}) {
    if (!a.value) continue;
    if (std::string e = NotCarried(form, a.option); !e.empty()) return Refuse(e);
    a.into = *a.value;
  }
  return CheckResult{};
}

CheckResult BuildConfigurationRequest(const ConfigurationForm& form, const ConfigurationInput& in,
                                      const DuplicateCheck& duplicate, DeviceRecord& request) {
  // Clears whatever an earlier request left in the caller's record; DeviceRecord must stay a type
  // that memset may clear. The next two lines then mark mode and interval as not reported.
  std::memset(&request, 0, sizeof request);
  request.ipMode = kIpNotReported;
  request.groupInterval = -1;
  CopyField(request.macText, form.macText);
  CopyField(request.productName, form.productName);
  CheckResult check = ConfigurationCheck(in, duplicate, request);
  // Returns before the loader mode and settable options are copied, so a request from a failed
  // check is incomplete and must not be sent.
  if (!check.ok()) return check;
  request.ipMode = static_cast<uint16_t>(in.ipMode);
  // SendConfigurationRequest picks its command by this value.
  request.loaderMode = form.selected.loaderMode;
  std::memcpy(request.settableOptions, form.selected.settableOptions,
              sizeof request.settableOptions);
  return check;
}

}  // namespace quorix
