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

namespace {

// A text the dotted reader refuses shows as 255.255.255.255.
uint32_t DottedOrAllOnes(std::string_view text) {
  uint32_t v = 0;
  return ParseDotted(text, v) ? v : 0xFFFFFFFFu;
}

}  // namespace

Configuration_Set::Configuration_Set() : CDialog(ConfigurationSetTemplate()) {}

void Configuration_Set::EnableAddresses(bool enable) {
  EnableWindow(kIdCfgIpAddress, enable);
  EnableWindow(kIdCfgSubnetMask, enable);
  EnableWindow(kIdCfgGateway, enable);
}

bool Configuration_Set::OnInitDialog() {
  const DeviceRecord& r = SelectedRecord();
  ShowWindow(kIdCfgTrapToLabel, false);
  ShowWindow(kIdCfgTrapTo, false);

  SetDlgItemText(kIdCfgProductName, FormatProductName(FieldText(r.productName)));
  SetDlgItemText(kIdCfgSystemName, FieldText(r.systemName));
  SetDlgItemText(kIdCfgLocation, FieldText(r.location));
  SetDlgItemText(kIdCfgMac, FieldText(r.macText));

  SetIpAddress(kIdCfgIpAddress, r.ipAddress);
  SetIpAddress(kIdCfgSubnetMask, DottedOrAllOnes(FieldText(r.maskText)));
  SetIpAddress(kIdCfgGateway, DottedOrAllOnes(FieldText(r.gatewayText)));

  if (HasSettableBit(r, kSettableIpModeChoiceBit)) {
    CheckDlgButton(kIdCfgStatic, r.ipMode == kIpStatic);
    CheckDlgButton(kIdCfgDhcp, r.ipMode == kIpDhcp);
    CheckDlgButton(kIdCfgBootp, r.ipMode == kIpBootp);
    if (r.ipMode == kIpDhcp || r.ipMode == kIpBootp) EnableAddresses(false);
  } else if (AllowsOption(r, kOptIpMode)) {
    CheckDlgButton(kIdCfgStatic, r.ipMode == kIpStatic);
    CheckDlgButton(kIdCfgDhcp, r.ipMode == kIpDhcp);
    EnableWindow(kIdCfgBootp, false);
    if (r.ipMode == kIpDhcp) EnableAddresses(false);
  } else {
    EnableWindow(kIdCfgStatic, false);
    EnableWindow(kIdCfgDhcp, false);
    EnableWindow(kIdCfgBootp, false);
  }

  bool loader = r.loaderMode == kLoaderMode;
  if (loader) {
    EnableWindow(kIdCfgStatic, false);
    EnableWindow(kIdCfgDhcp, false);
    EnableWindow(kIdCfgBootp, false);
    EnableWindow(kIdCfgSystemName, false);
    EnableWindow(kIdCfgLocation, false);
    EnableWindow(kIdCfgGroupInterval, false);
    EnableWindow(kIdCfgPassword, false);
  }

  if (CurrentSettings().multicast_interface_on_off == 1) {
    if (r.groupInterval == -1) {
      SetDlgItemText(kIdCfgGroupInterval, "");
      EnableWindow(kIdCfgGroupInterval, false);
    } else {
      SetDlgItemText(kIdCfgGroupInterval, std::to_string(r.groupInterval));
      EnableWindow(kIdCfgGroupInterval, !loader);
    }
  } else {
    ShowWindow(kIdCfgGroupIntervalLabel, false);
    ShowWindow(kIdCfgGroupInterval, false);
  }

  LimitText(kIdCfgSystemName, 15);
  LimitText(kIdCfgLocation, 30);
  LimitText(kIdCfgPassword, kPasswordLimit);
  LimitText(kIdCfgGroupInterval, 4);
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
  CheckDlgButton(kIdCfgDhcp, id == kIdCfgDhcp);
  CheckDlgButton(kIdCfgBootp, id == kIdCfgBootp);
  EnableAddresses(false);
}

void Configuration_Set::OnSet() {
  DeviceRecord& request = ConfigurationRequest();
  std::memset(&request, 0, sizeof request);
  request.ipMode = kIpNotReported;
  request.groupInterval = -1;
  CopyField(request.macText, GetDlgItemText(kIdCfgMac));
  CopyField(request.productName, GetDlgItemText(kIdCfgProductName));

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
  if (mode == kIpStatic || mode == kIpNotReported) {
    in.ipAddress = GetIpAddress(kIdCfgIpAddress);
    in.subnetMask = GetIpAddress(kIdCfgSubnetMask);
    in.gateway = GetIpAddress(kIdCfgGateway);
  }
  in.groupIntervalRuns =
      CurrentSettings().multicast_interface_on_off == 1 && IsWindowEnabled(kIdCfgGroupInterval);
  if (in.groupIntervalRuns) in.groupIntervalText = GetDlgItemText(kIdCfgGroupInterval);

  CheckResult check = ConfigurationCheck(in, request);
  if (!check.ok()) {
    MessageBox(this, check.message, check.caption, BoxIcon::Error);
    return;
  }
  request.ipMode = static_cast<uint16_t>(mode);
  const DeviceRecord& selected = SelectedRecord();
  request.loaderMode = selected.loaderMode;
  std::memcpy(request.settableOptions, selected.settableOptions, sizeof request.settableOptions);

  SendConfigurationRequest();
  EndDialog(kIdOkButton);
}

int SendConfigurationRequest() {
  const DeviceRecord& request = ConfigurationRequest();
  std::array<uint8_t, kDatagramSize> datagram{};
  uint16_t command = request.loaderMode == kLoaderMode ? uint16_t{kCmdSetLoader} : ChangeCommand();
  NoteSetTarget(FieldText(request.macText));
  EncodeHeader(ChangeRequestHeader(command, FieldText(request.macText)), datagram);
  int change = IpModeChangeFor(request.ipMode, SelectedRecord().ipMode);
  size_t length = AppendSetOptions(datagram, request, change);
  return SendChangeDatagram(std::span(datagram).first(length), "Unicast set send error");
}

}  // namespace quorix
