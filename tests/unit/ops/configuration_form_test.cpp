// The configuration form without its window, as the command line's set uses it:
// a change the dialog could make sends the dialog's bytes, and what the dialog
// would not take or send is refused with its reason.
#include "ops/configuration_form.h"

#include "ops/configuration_set.h"
#include "ops/device_operations.h"
#include "ops_fixture.h"

namespace quorix::test {
namespace {

// Sends one change by two routes, once through the dialog and once through the form functions
// alone, and hands back the raw bytes of each so a test can compare whole datagrams.
class ConfigurationForms : public OpsFixture {
 protected:
  // The datagram the dialog sends for the Monitor List's selected switch r.
  std::vector<uint8_t> DialogSends(const DeviceRecord& r, ScriptedDialogHost::Script script) {
    // Rows still selected from an earlier case must be cleared first, because OnConfigureSettings
    // opens no dialog when more than one row of the list is selected.
    for (int row = 0; row < monitorList_.GetItemCount(); ++row)
      monitorList_.SetItemState(row, 0, kStateSelected);
    AddMonitored(r);
    Select(monitorList_, {monitorList_.GetItemCount() - 1});
    // The sequence number is part of the datagram's header, so both routes restart it at 41;
    // otherwise equal changes would differ in those bytes.
    ResetSetSequence(41);
    sender_.sent.clear();
    host_.script = std::move(script);
    OnConfigureSettings();
    // An ASSERT macro needs a function returning void, so this check only records the failure and
    // the next line guards the access to sent[0].
    EXPECT_EQ(sender_.sent.size(), 1u);
    return sender_.sent.empty() ? std::vector<uint8_t>{} : sender_.sent[0].bytes;
  }
  // The datagram a command sends for r changed so, unicast as to a switch in a
  // local subnet.
  std::vector<uint8_t> CommandSends(const DeviceRecord& r, const ConfigurationChange& change,
                                    const std::string& password) {
    ResetSetSequence(41);
    sender_.sent.clear();
    // The second argument says that the group interface is on in the settings; with false the form
    // has no group interval field.
    ConfigurationForm form = OpenConfigurationForm(r, true);
    ConfigurationInput in;
    EXPECT_TRUE(ChangeForm(form, change, in).ok());
    // A switch in loader mode has its password box disabled, and the dialog then sends an empty
    // password, so the command must leave it empty too.
    if (in.passwordEnabled) in.password = password;
    DeviceRecord request{};
    // An empty message means the request was built. SendConfigurationRequest follows the same
    // convention on the next line.
    EXPECT_EQ(BuildConfigurationRequest(form, in, {}, request).message, "");
    EXPECT_EQ(SendConfigurationRequest(request, CommandTarget(r, true)), "");
    EXPECT_EQ(sender_.sent.size(), 1u);
    return sender_.sent.empty() ? std::vector<uint8_t>{} : sender_.sent[0].bytes;
  }
};

// Each case describes one change twice, as clicks and typing in the dialog and as a
// ConfigurationChange. Members a change doesn't name keep the value the switch reported.
TEST_F(ConfigurationForms, ACommandsChangeSendsWhatTheDialogSendsForIt) {
  DeviceRecord bootp = Switch("001122334466", "10.1.2.4");
  bootp.ipMode = kIpBootp;
  DeviceRecord loader = Switch("001122334477", "10.1.2.5");
  loader.loaderMode = kLoaderMode;
  DeviceRecord twoWay = Switch("001122334488", "10.1.2.6");
  // Option 22 is left out as well, so neither route may send a group interval for this switch.
  AllowOptions(twoWay, {1, 2, 3, 4, 5, 6, 8, 9, 10});
  twoWay.ipMode = kIpBootp;  // no Bootp button: no mode checked, the addresses open
  struct Case {
    const char* what;
    DeviceRecord record;
    ScriptedDialogHost::Script dialog;
    ConfigurationChange change;
  } cases[] = {
      {"texts and the group interval",
       Switch("001122334455", "10.1.2.3"),
       [](CDialog& d) {
         d.TypeText(1027, "core");
         d.TypeText(1031, "rack 2");
         d.TypeText(1022, "secret");
         d.TypeText(1032, "0120");
         d.SetIpField(1033, 3, "9");
         d.Click(1011);
       },
       {.ipAddress = Ip("10.1.2.9"),
        .systemName = "core",
        .location = "rack 2",
        .groupInterval = "0120"}},
      {"static to DHCP",
       Switch("001122334455", "10.1.2.3"),
       [](CDialog& d) {
         d.TypeText(1022, "secret");
         d.Click(1131);
         d.Click(1011);
       },
       {.ipMode = kIpDhcp}},
      {"Bootp back to static",
       bootp,
       [](CDialog& d) {
         d.TypeText(1022, "secret");
         // Static has to be chosen before the mask is edited, since the address boxes are disabled
         // while the mode is Bootp.
         d.Click(1130);
         d.SetIpField(1036, 2, "0");
         d.Click(1011);
       },
       {.ipMode = kIpStatic, .subnetMask = Ip("255.255.0.0")}},
      {"a loader keeps all but the addresses", loader, [](CDialog& d) { d.Click(1011); }, {}},
      {"two-way mode with none checked",
       twoWay,
       [](CDialog& d) {
         d.TypeText(1022, "secret");
         d.Click(1011);
       },
       {}},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> dialog = DialogSends(c.record, c.dialog);
    // Two empty vectors would compare equal below, so a case in which neither route sent anything
    // is caught here by name.
    EXPECT_FALSE(dialog.empty()) << c.what;
    EXPECT_EQ(CommandSends(c.record, c.change, "secret"), dialog) << c.what;
  }
}

// Table of changes with the exact refusal expected. Accepted changes stand beside refused ones, so
// a rule that grows too strict fails as well as one that grows too lax.
TEST_F(ConfigurationForms, WhatTheDialogWouldNotTakeOrSendIsRefused) {
  DeviceRecord dhcp = Switch("001122334455", "10.1.2.3");
  dhcp.ipMode = kIpDhcp;
  DeviceRecord twoWay = Switch("001122334455", "10.1.2.3");
  AllowOptions(twoWay, {1, 3, 4, 5, 6, 8, 9, 10});  // no system name, no group interval
  DeviceRecord loader = Switch("001122334455", "10.1.2.3");
  loader.loaderMode = kLoaderMode;
  DeviceRecord noInterval = Switch("001122334455", "10.1.2.3");
  // An interval of -1 means that the switch reported none.
  noInterval.groupInterval = -1;
  DeviceRecord noModes = Switch("001122334455", "10.1.2.3");
  // Option 10, which carries the IP mode, is missing here, so even Static, the mode the switch
  // already has, can't be asked for.
  AllowOptions(noModes, {1, 2, 3, 4, 5, 6, 8, 9, 22});
  // Both strings are exactly at their limits of 15 and 30 characters; the refused cases add a
  // single character to them.
  const std::string fifteen(15, 'n'), thirty(30, 'l');
  struct Case {
    DeviceRecord record;
    ConfigurationChange change;
    std::string refusal;  // empty: taken
  } cases[] = {
      {dhcp, {.systemName = fifteen, .location = thirty}, ""},
      {dhcp, {.systemName = fifteen + "x"}, "the system name is at most 15 characters"},
      {dhcp, {.location = thirty + "x"}, "the location is at most 30 characters"},
      {dhcp,
       {.ipAddress = Ip("10.1.2.9")},
       "the IP address, subnet mask and gateway stay while the IP mode is DHCP"},
      {dhcp,
       {.ipMode = kIpBootp, .gateway = Ip("10.1.2.1")},
       "the IP address, subnet mask and gateway stay while the IP mode is Bootp"},
      {dhcp, {.ipMode = kIpStatic, .ipAddress = Ip("10.1.2.9")}, ""},
      {twoWay, {.ipMode = kIpBootp}, "this switch does not let its IP mode be set to that"},
      {twoWay, {.systemName = "core"}, "this switch's settable options exclude its system name"},
      {twoWay,
       {.groupInterval = "300"},
       "this switch's settable options exclude its group interval"},
      {noModes, {.ipMode = kIpStatic}, "this switch does not let its IP mode be set to that"},
      {noModes, {.ipAddress = Ip("10.1.2.9")}, ""},  // no mode checked: the addresses are open
      {loader,
       {.location = "x"},
       "this switch runs its loader: its name, location and group interval stay"},
      {loader, {.ipMode = kIpDhcp}, "this switch does not let its IP mode be set to that"},
      {noInterval,
       {.groupInterval = "300"},
       "the group interval cannot be set: this switch reports none, or the group interface is "
       "off in the settings"},
      {dhcp, {.groupInterval = "01225"}, "the group interval is at most 4 digits"},
  };
  for (const Case& c : cases) {
    ConfigurationInput in;
    EXPECT_EQ(ChangeForm(OpenConfigurationForm(c.record, true), c.change, in).message, c.refusal)
        << c.refusal;
  }
  // With the group interface off in the settings the form has no such field.
  ConfigurationInput in;
  // Only the fact of a refusal is checked here, not its wording.
  EXPECT_NE(ChangeForm(OpenConfigurationForm(dhcp, false), {.groupInterval = "300"}, in).message,
            "");
}

}  // namespace
}  // namespace quorix::test
