/*
 * Puts the configuration form on screen and sends what the user sets. OnInitDialog opens the form
 * for the selected record and copies its values and permissions to the controls; the mode handlers
 * keep one button checked and open or close the address fields to match. OnSet reads the controls
 * back, refreshes the form's record, has the request checked and built, and passes it to
 * SendConfigurationRequest, which reads no control and takes its target as an argument.
 */
#include "ops/configuration_set.h"

#include <array>
#include <cstring>
#include <string>

#include "devices/device_tables.h"
#include "devices/row_display.h"
#include "ops/change_request.h"
#include "ops/validation.h"
#include "platform/message_box.h"
#include "res/configuration_set.h"
#include "res/control_builders.h"
#include "settings/settings.h"

namespace quorix {

Configuration_Set::Configuration_Set() : CDialog(ConfigurationSetTemplate()) {}

// The three address fields open and close together, in step with the mode by which OnSet decides
// whether to read them.
void Configuration_Set::EnableAddresses(bool enable) {
  EnableWindow(kIdCfgIpAddress, enable);
  EnableWindow(kIdCfgSubnetMask, enable);
  EnableWindow(kIdCfgGateway, enable);
}

bool Configuration_Set::OnInitDialog() {
  form_ =
      OpenConfigurationForm(SelectedRecord(), CurrentSettings().multicast_interface_on_off == 1);
  const ConfigurationForm& f = form_;
  ShowWindow(kIdCfgTrapToLabel, false);
  ShowWindow(kIdCfgTrapTo, false);

  SetDlgItemText(kIdCfgProductName, f.productName);
  SetDlgItemText(kIdCfgSystemName, f.systemName);
  SetDlgItemText(kIdCfgLocation, f.location);
  SetDlgItemText(kIdCfgMac, f.macText);

  SetIpAddress(kIdCfgIpAddress, f.ipAddress);
  SetIpAddress(kIdCfgSubnetMask, f.subnetMask);
  SetIpAddress(kIdCfgGateway, f.gateway);

  CheckDlgButton(kIdCfgStatic, f.ipMode == kIpStatic);
  CheckDlgButton(kIdCfgDhcp, f.ipMode == kIpDhcp);
  CheckDlgButton(kIdCfgBootp, f.ipMode == kIpBootp);
  EnableWindow(kIdCfgStatic, f.staticAllowed);
  EnableWindow(kIdCfgDhcp, f.dhcpAllowed);
  EnableWindow(kIdCfgBootp, f.bootpAllowed);
  EnableAddresses(AddressesEditable(f.ipMode));
  EnableWindow(kIdCfgSystemName, f.namesEditable);
  EnableWindow(kIdCfgLocation, f.namesEditable);
  EnableWindow(kIdCfgPassword, f.passwordEditable);

  if (f.groupIntervalShown) {
    SetDlgItemText(kIdCfgGroupInterval, f.groupIntervalText);
    EnableWindow(kIdCfgGroupInterval, f.groupIntervalEditable);
  } else {
    // Whatever state this sets, OnSet does not read the hidden field, because it tests
    // groupIntervalShown first.
    EnableWindow(kIdCfgGroupInterval, f.namesEditable);
    ShowWindow(kIdCfgGroupIntervalLabel, false);
    ShowWindow(kIdCfgGroupInterval, false);
  }

  // The name, location and interval limits are the constants ChangeForm tests, so changing one
  // affects dialog and command alike.
  LimitText(kIdCfgSystemName, kSystemNameLimit);
  LimitText(kIdCfgLocation, kLocationLimit);
  LimitText(kIdCfgPassword, kPasswordLimit);
  LimitText(kIdCfgGroupInterval, kGroupIntervalDigits);
  return true;
}

void Configuration_Set::OnCommand(int id) {
  switch (id) {
    case kIdCfgStatic:
      OnStatic();
      break;
    case kIdCfgDhcp:
    case kIdCfgBootp:
      OnDynamic(id);
      break;
    case kIdCfgSet:
      OnSet();
      break;
    case kIdCfgCancel:
      EndDialog(kIdCancelButton);
      break;
    default:
      CDialog::OnCommand(id);
      break;
  }
}

void Configuration_Set::OnStatic() {
  CheckDlgButton(kIdCfgStatic, true);
  CheckDlgButton(kIdCfgDhcp, false);
  CheckDlgButton(kIdCfgBootp, false);
  EnableAddresses(true);
}

void Configuration_Set::OnDynamic(int id) {
  CheckDlgButton(kIdCfgStatic, false);
  // One handler serves both buttons: id kIdCfgDhcp checks DHCP and clears Bootp, and kIdCfgBootp
  // does the reverse.
  CheckDlgButton(kIdCfgDhcp, id == kIdCfgDhcp);
  CheckDlgButton(kIdCfgBootp, id == kIdCfgBootp);
  EnableAddresses(false);
}

void Configuration_Set::OnSet() {
  // With no button checked the mode stays kIpNotReported, for which AddressesEditable is true, so
  // the addresses are still read.
  int mode = kIpNotReported;
  if (IsDlgButtonChecked(kIdCfgStatic)) {
    mode = kIpStatic;
  } else if (IsDlgButtonChecked(kIdCfgDhcp)) {
    mode = kIpDhcp;
  } else if (IsDlgButtonChecked(kIdCfgBootp)) {
    mode = kIpBootp;
  }

  ConfigurationInput in;
  in.systemName = GetDlgItemText(kIdCfgSystemName);
  in.location = GetDlgItemText(kIdCfgLocation);
  in.passwordEnabled = IsWindowEnabled(kIdCfgPassword);
  if (in.passwordEnabled) in.password = GetDlgItemText(kIdCfgPassword);
  in.ipMode = mode;
  if (AddressesEditable(mode)) {
    in.ipAddress = GetIpAddress(kIdCfgIpAddress);
    in.subnetMask = GetIpAddress(kIdCfgSubnetMask);
    in.gateway = GetIpAddress(kIdCfgGateway);
  }
  in.groupIntervalRuns = form_.groupIntervalShown && IsWindowEnabled(kIdCfgGroupInterval);
  if (in.groupIntervalRuns) in.groupIntervalText = GetDlgItemText(kIdCfgGroupInterval);

  // The switch's replies may have refreshed its record while the dialog was open.
  form_.selected = SelectedRecord();
  DeviceRecord& request = ConfigurationRequest();
  // The request takes its loader mode and settable options from the record just refreshed, while
  // its MAC text is the one the form opened with.
  CheckResult check = BuildConfigurationRequest(form_, in, SelectionDuplicateCheck(), request);
  if (!check.ok()) {
    MessageBox(this, check.message, check.caption, BoxIcon::Error);
    // The dialog stays open with the user's entries for another try.
    return;
  }
  ShowSendFailure(SendConfigurationRequest(request, SelectedTarget()));
  EndDialog(kIdOkButton);
}

std::string SendConfigurationRequest(const DeviceRecord& request, const ChangeTarget& target) {
  std::array<uint8_t, kDatagramSize> datagram{};
  // Loader mode replaces the command only; target.unicast still decides how the datagram travels.
  uint16_t command =
      request.loaderMode == kLoaderMode ? uint16_t{kCmdSetLoader} : ChangeCommand(target);
  NoteSetTarget(target);
  EncodeHeader(ChangeRequestHeader(command, FieldText(request.macText)), datagram);
  // Counted from the mode in the target: static chosen for a DHCP switch gives kChangeToStatic,
  // static for a static one kChangeNone.
  int change = IpModeChangeFor(request.ipMode, target.ipMode);
  // The returned length includes the header, so the send takes just the used front of the buffer.
  size_t length = AppendSetOptions(datagram, request, change, target);
  return SendChangeDatagram(target, std::span(datagram).first(length), "Unicast set send error");
}

}  // namespace quorix
