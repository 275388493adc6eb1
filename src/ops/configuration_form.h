// The "Configuration setting" form without its window: what it opens with for a
// switch, which fields may change and within what limits, and the request it
// builds. The dialog lays it out; the command line's set changes it as a user
// could and sends what the dialog would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "ops/validation.h"
#include "protocol/device_record.h"

namespace quorix {

inline constexpr size_t kSystemNameLimit = 15;
inline constexpr size_t kLocationLimit = 30;
inline constexpr size_t kGroupIntervalDigits = 4;

struct ConfigurationForm {
  // What the form opens with.
  std::string productName;  // as the lists show it
  std::string macText;
  std::string systemName;
  std::string location;
  uint32_t ipAddress = 0;  // host order
  uint32_t subnetMask = 0;
  uint32_t gateway = 0;
  int ipMode = kIpNotReported;  // the mode checked; kIpNotReported: none
  std::string groupIntervalText;

  // What may change.
  bool namesEditable = true;  // the system name and the location
  bool passwordEditable = true;
  bool staticAllowed = false;  // the three mode buttons
  bool dhcpAllowed = false;
  bool bootpAllowed = false;
  bool groupIntervalShown = false;
  bool groupIntervalEditable = false;

  // The switch as selected: the request carries its loader mode and settable
  // options, and the mode change is counted from its mode.
  DeviceRecord selected{};
};

// The form for the selected switch; groupIntervalOn: the settings' group
// interface is on.
ConfigurationForm OpenConfigurationForm(const DeviceRecord& selected, bool groupIntervalOn);

// Whether the address fields take input with this mode checked.
bool AddressesEditable(int ipMode);
// Whether the form lets this mode be checked.
bool ModeAllowed(const ConfigurationForm& form, int ipMode);

// What the form holds when Set is pressed without a change, the password box
// left empty (passwordEnabled says whether it is read).
ConfigurationInput FormInput(const ConfigurationForm& form);

// Changes to a form as a command gives them: nullopt keeps the form's value.
struct ConfigurationChange {
  std::optional<int> ipMode;
  std::optional<uint32_t> ipAddress, subnetMask, gateway;
  std::optional<std::string> systemName, location, groupInterval;
};

// The form's input with the changes made, refused (a message) for a change the
// form would not take or the request would not carry: a disabled field or mode,
// a text over its limit, an address while the mode is DHCP or Bootp, a field
// the switch's settable options exclude.
CheckResult ChangeForm(const ConfigurationForm& form, const ConfigurationChange& change,
                       ConfigurationInput& in);

// Runs the check sequence and fills request as Set does; stops at the first
// failure with the dialog's message.
CheckResult BuildConfigurationRequest(const ConfigurationForm& form, const ConfigurationInput& in,
                                      const DuplicateCheck& duplicate, DeviceRecord& request);

}  // namespace quorix
