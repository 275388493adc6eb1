/*
 * Checks what the operator typed for a device change and copies it, field by field, into the
 * DeviceRecord that will be sent. The two sequences at the end chain the small predicates above
 * them and stop at the first failure, so their order decides which message appears. A failed
 * sequence leaves the fields that had already passed in the record, so a caller must look at ok()
 * before using it. The duplicate test reads the shared Selection() and device tables, whose row
 * counts must be stored beforehand.
 */
#include "ops/validation.h"

#include <cstring>

#include "protocol/mgmt.h"
#include "res/control_builders.h"

namespace quorix {

namespace {

constexpr const char* kError = "Error";
constexpr const char* kInvalidMask = "Invalid subnet mask.";

// The highest group interval the box can hold is 4 digits; stop counting well
// above it so a long text never overflows.
constexpr int kGroupIntervalCap = 100000;

// strchr also matches the terminating zero of its string, so a NUL byte has to be excluded
// separately.
bool IsRestricted(unsigned char c) {
  return std::strchr("|:;\"'<,>?/\\", c) != nullptr && c != '\0';
}

bool IsPlainPunctuation(unsigned char c) {
  return std::strchr("~`!@#$%^&*{}[]()_-+=.", c) != nullptr && c != '\0';
}

bool IsAsciiAlnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Keeps a stored row count within 0 to kTableSize, so the scans below never index past the table.
int ClampRows(int rows) {
  return rows < 0 ? 0 : (rows > kTableSize ? kTableSize : rows);
}

CheckResult Fail(const char* message, const char* caption = kError) {
  return CheckResult{message, caption};
}

}  // namespace

bool IsValidFieldText(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c == 0x0D) return false;
    if (IsRestricted(c)) {
      // There is no character before the first one, so this return also protects the text[i - 1]
      // read below.
      if (i == 0) return false;
      auto before = static_cast<unsigned char>(text[i - 1]);
      if (IsAsciiAlnum(before) || IsPlainPunctuation(before)) return false;
    }
    // Refuses every byte outside ASCII, and with it any accented letter in UTF-8.
    if (c >= 0x80) return false;
  }
  return true;
}

bool IsValidPasswordLength(std::string_view text) {
  return !text.empty() && text.size() <= static_cast<size_t>(kPasswordLimit);
}

bool IsValidGroupInterval(std::string_view text, int& value) {
  int v = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return false;
    // Once v reaches the cap, further digits are checked but no longer added: v stays at or below
    // 999999, which fits an int and is still far above 1225.
    if (v < kGroupIntervalCap) v = v * 10 + (ch - '0');
  }
  // Written even when the range test then fails, but left alone when a non-digit was found.
  value = v;
  return v == 0 || (v >= 120 && v <= 1225);
}

bool IsDuplicateAddress(uint32_t address, bool inMonitorList, int index, const DeviceTable& monitor,
                        int monitorRows, const DeviceTable& discovery, int discoveryRows) {
  int m = ClampRows(monitorRows);
  for (int i = 0; i < m; ++i) {
    // A monitored switch may keep its own address. For a discovered one, index counts in the other
    // table, so no row is skipped.
    if (inMonitorList && i == index) continue;
    if (monitor.slot[i].ipAddress == address) return true;
  }
  if (!inMonitorList) return false;
  int d = ClampRows(discoveryRows);
  for (int i = 0; i < d; ++i) {
    if (discovery.slot[i].ipAddress == address) return true;
  }
  return false;
}

bool IsDuplicateAddress(uint32_t address, bool inMonitorList, int index) {
  const DeviceSelection& s = Selection();
  return IsDuplicateAddress(address, inMonitorList, index, MonitorTable(), s.monitorRows,
                            DiscoveryTable(), s.discoveryRows);
}

// Nothing is captured: the selection is read at each call, so the check follows whichever switch
// is selected then.
DuplicateCheck SelectionDuplicateCheck() {
  return [](uint32_t address) {
    const DeviceSelection& s = Selection();
    return IsDuplicateAddress(address, s.inMonitorList, s.index);
  };
}

CheckResult ConfigurationCheck(const ConfigurationInput& in, const DuplicateCheck& duplicate,
                               DeviceRecord& request) {
  if (!IsValidFieldText(in.systemName)) return Fail("Please input valid system name.");
  CopyField(request.systemName, in.systemName);
  if (!IsValidFieldText(in.location)) return Fail("Please input valid location!");
  CopyField(request.location, in.location);
  if (in.passwordEnabled) {
    if (!IsValidPasswordLength(in.password)) return Fail(kPasswordLengthText);
    CopyField(request.password, in.password);
  }
  if (in.ipMode == kIpStatic || in.ipMode == kIpNotReported) {
    if (!IsValidHostAddress(in.ipAddress)) return Fail("Invalid IP address.", " Error");
    // An empty std::function means no duplicate test; calling it would throw.
    if (duplicate && duplicate(in.ipAddress)) return Fail("Duplicate IP address.", "Setting fail");
    request.ipAddress = in.ipAddress;
    if (!IsValidMaskOctets(in.subnetMask)) return Fail(kInvalidMask);
    request.subnetMask = in.subnetMask;
    CopyField(request.maskText, DottedText(in.subnetMask));
    if (!IsValidGatewayOctet(in.gateway)) return Fail("Invalid gateway IP address.");
    request.gateway = in.gateway;
    CopyField(request.gatewayText, DottedText(in.gateway));
    // The tests from here on relate the mask to the addresses, so they wait until each value has
    // passed alone.
    if (!IsHostPartValid(in.ipAddress, in.subnetMask)) return Fail(kInvalidMask);
    if (!IsGatewayInSubnet(in.ipAddress, in.gateway, in.subnetMask))
      return Fail("Gateway and IP addresses are not in the same subnet.");
    if (!IsContiguousMask(in.subnetMask)) return Fail(kInvalidMask);
  }
  if (in.groupIntervalRuns) {
    int value = 0;
    if (!IsValidGroupInterval(in.groupIntervalText, value))
      return Fail(
          "Group Interval value must between 120-1225\n0 means disable switch group interval");
    request.groupInterval = value;
    CopyField(request.groupIntervalText, in.groupIntervalText);
  }
  return CheckResult{};
}

CheckResult PasswordChangeCheck(std::string_view original, std::string_view newPassword,
                                std::string_view confirm, DeviceRecord& request) {
  if (!IsValidPasswordLength(original)) return Fail(kPasswordLengthText);
  CopyField(request.password, original);
  if (!IsValidPasswordLength(newPassword)) return Fail(kPasswordLengthText);
  CopyField(request.newPassword, newPassword);
  if (!IsValidPasswordLength(confirm)) return Fail(kPasswordLengthText);
  // Runs after newPassword is stored, so a mismatch leaves the unconfirmed password in request.
  if (newPassword != confirm) return Fail("Confirm password fail");
  if (!IsValidFieldText(newPassword)) return Fail("Please input valid new password!");
  return CheckResult{};
}

}  // namespace quorix
