// The input rules of the device-operation dialogs and their two check sequences
// (the address rules are the address module's). Addresses are host order.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "address/address_rules.h"
#include "devices/device_tables.h"
#include "protocol/bytes.h"
#include "protocol/device_record.h"

namespace quorix {

// The box text of a password of the wrong length (the configuration, password
// and upgrade dialogs).
inline constexpr const char* kPasswordLengthText = "Password must be 1-12 characters length.";

bool IsValidFieldText(std::string_view text);
bool IsValidPasswordLength(std::string_view text);
// Digits only, 0 (off) or 120-1225; value gets the number (an empty text is 0).
bool IsValidGroupInterval(std::string_view text, int& value);

// True when the address is taken by another switch: for a Monitor List switch any
// other monitored or any discovered one, for a Discovery List switch any monitored
// one. Each table is read up to its stored row count.
bool IsDuplicateAddress(uint32_t address, bool inMonitorList, int index, const DeviceTable& monitor,
                        int monitorRows, const DeviceTable& discovery, int discoveryRows);
// The same over the process's tables and the row counts in Selection().
bool IsDuplicateAddress(uint32_t address, bool inMonitorList, int index);

// Whether another switch already has the address: the window's rule over its
// two lists (SelectionDuplicateCheck), or a command's over the switches it found.
using DuplicateCheck = std::function<bool(uint32_t)>;
DuplicateCheck SelectionDuplicateCheck();

// The outcome of a check sequence: empty message on success.
struct CheckResult {
  std::string message;
  std::string caption;
  bool ok() const { return message.empty(); }
};

// What the "Configuration setting" dialog holds when Set is pressed. Address
// fields matter only for Static or no mode; the password only while its box is
// enabled; the group interval only when groupIntervalRuns.
struct ConfigurationInput {
  std::string systemName;
  std::string location;
  bool passwordEnabled = false;
  std::string password;
  int ipMode = kIpNotReported;
  uint32_t ipAddress = 0;
  uint32_t subnetMask = 0;
  uint32_t gateway = 0;
  bool groupIntervalRuns = false;
  std::string groupIntervalText;
};

// Runs the configuration sequence, storing each value into request as it passes;
// stops at the first failure.
CheckResult ConfigurationCheck(const ConfigurationInput& in, const DuplicateCheck& duplicate,
                               DeviceRecord& request);

// Runs the password sequence; the original and new passwords go into request's
// password and newPassword once their lengths pass.
CheckResult PasswordChangeCheck(std::string_view original, std::string_view newPassword,
                                std::string_view confirm, DeviceRecord& request);

}  // namespace quorix
