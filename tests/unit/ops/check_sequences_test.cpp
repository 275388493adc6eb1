/*
 * Runs the input checks behind the configuration and password dialogs without any window.
 * ConfigurationCheck and PasswordChangeCheck go through their rules in a fixed order, return the
 * message and caption of the first one broken, and fill a request record with the accepted values.
 * The duplicate-address rule depends on global state, the two device tables and the current
 * selection, which the fixture sets up again for every test. Much of the table below is about
 * order: which message wins when several rules are broken.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "devices/device_tables.h"
#include "ops/validation.h"
#include "protocol/mgmt.h"

namespace quorix {
namespace {

// A mistyped literal fails the test here instead of quietly turning into some other address.
uint32_t Ip(const char* dotted) {
  uint32_t v = 0;
  EXPECT_TRUE(ParseDotted(dotted, v)) << dotted;
  return v;
}

// A request in which nothing is filled in. The group interval needs -1 for that, because 0 is a
// real value that disables it.
DeviceRecord FreshRequest() {
  DeviceRecord r;
  std::memset(&r, 0, sizeof r);
  r.ipMode = kIpNotReported;
  r.groupInterval = -1;
  return r;
}

// A Monitor List switch at 10.1.2.3 with a second monitored and one discovered switch.
class ConfigurationSequence : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both tables are global and outlive a test, so they are wiped before each one; a leftover
    // address would show up as a duplicate.
    std::memset(&MonitorTable(), 0, sizeof(DeviceTable));
    std::memset(&DiscoveryTable(), 0, sizeof(DeviceTable));
    MonitorTable().slot[0].ipAddress = Ip("10.1.2.3");
    MonitorTable().slot[1].ipAddress = Ip("10.1.2.4");
    DiscoveryTable().slot[0].ipAddress = Ip("10.1.2.5");
    // True picks the Monitor List and 0 its first entry. The 2 and 1 match the slots filled above
    // in the monitor and discovery tables.
    Selection() = DeviceSelection{true, 0, 2, 1};
    base_.systemName = "core switch";
    base_.location = "rack 4";
    base_.passwordEnabled = true;
    base_.password = "secret";
    base_.ipMode = kIpStatic;
    base_.ipAddress = Ip("10.1.2.3");
    base_.subnetMask = Ip("255.255.255.0");
    base_.gateway = Ip("10.1.2.254");
    base_.groupIntervalRuns = true;
    base_.groupIntervalText = "300";
  }
  ConfigurationInput base_;
};

TEST_F(ConfigurationSequence, EachStepReportsItsMessageAndCaption) {
  // Several different mistakes share this text: an all-zero or all-one mask, a mask with gaps, one
  // that leaves no usable host, and an address that is its own network address.
  const std::string kMask = "Invalid subnet mask.";
  struct Case {
    const char* name;
    // Applied to a copy of base_, so a case names just what differs from valid input and its
    // message can be traced to that change.
    std::function<void(ConfigurationInput&)> change;
    std::string message;
    std::string caption;
  } cases[] = {
      {"valid input", [](ConfigurationInput&) {}, "", ""},
      {"system name", [](ConfigurationInput& in) { in.systemName = "a:b"; },
       "Please input valid system name.", "Error"},
      {"location", [](ConfigurationInput& in) { in.location = ":x"; },
       "Please input valid location!", "Error"},
      {"system name before location",
       [](ConfigurationInput& in) { in.systemName = "a:b", in.location = ":x"; },
       "Please input valid system name.", "Error"},
      {"empty password", [](ConfigurationInput& in) { in.password = ""; },
       "Password must be 1-12 characters length.", "Error"},
      {"disabled password box is not read",
       [](ConfigurationInput& in) { in.passwordEnabled = false, in.password = ""; }, "", ""},
      {"password skips the character rule", [](ConfigurationInput& in) { in.password = "a:b"; }, "",
       ""},
      {"loopback address", [](ConfigurationInput& in) { in.ipAddress = Ip("127.0.0.1"); },
       "Invalid IP address.", " Error"},
      {"no mode chosen still checks addresses",
       [](ConfigurationInput& in) { in.ipMode = kIpNotReported, in.ipAddress = 0; },
       "Invalid IP address.", " Error"},
      {"another monitored switch's address",
       [](ConfigurationInput& in) { in.ipAddress = Ip("10.1.2.4"); }, "Duplicate IP address.",
       "Setting fail"},
      {"a discovered switch's address",
       [](ConfigurationInput& in) { in.ipAddress = Ip("10.1.2.5"); }, "Duplicate IP address.",
       "Setting fail"},
      {"mask 0.0.0.0", [](ConfigurationInput& in) { in.subnetMask = 0; }, kMask, "Error"},
      {"mask 255.255.255.255",
       [](ConfigurationInput& in) { in.subnetMask = Ip("255.255.255.255"); }, kMask, "Error"},
      {"gateway 223.x", [](ConfigurationInput& in) { in.gateway = Ip("223.1.2.1"); },
       "Invalid gateway IP address.", "Error"},
      {"network address of its subnet",
       [](ConfigurationInput& in) {
         in.ipAddress = Ip("10.1.0.0"), in.subnetMask = Ip("255.255.0.0"), in.gateway = 0;
       },
       kMask, "Error"},
      {"mask 255.255.255.254",
       [](ConfigurationInput& in) { in.subnetMask = Ip("255.255.255.254"), in.gateway = 0; }, kMask,
       "Error"},
      {"gateway outside the subnet", [](ConfigurationInput& in) { in.gateway = Ip("10.1.3.1"); },
       "Gateway and IP addresses are not in the same subnet.", "Error"},
      {"gateway message before the contiguity message",
       [](ConfigurationInput& in) {
         in.subnetMask = Ip("255.0.255.0"), in.gateway = Ip("11.1.2.1");
       },
       "Gateway and IP addresses are not in the same subnet.", "Error"},
      {"non-contiguous mask",
       [](ConfigurationInput& in) { in.subnetMask = Ip("255.0.255.0"), in.gateway = 0; }, kMask,
       "Error"},
      {"gateway 0.0.0.0 always passes", [](ConfigurationInput& in) { in.gateway = 0; }, "", ""},
      {"DHCP skips the address steps",
       [](ConfigurationInput& in) {
         // Address 0 and mask 0 would each fail in static mode, so an empty message shows that the
         // address rules were not run.
         in.ipMode = kIpDhcp, in.ipAddress = 0, in.subnetMask = 0, in.gateway = 0;
       },
       "", ""},
      {"Bootp skips the address steps",
       [](ConfigurationInput& in) {
         // Bootp gets its address from the network as well and follows the same path as DHCP.
         in.ipMode = kIpBootp, in.ipAddress = 0, in.subnetMask = 0, in.gateway = 0;
       },
       "", ""},
      {"group interval 119", [](ConfigurationInput& in) { in.groupIntervalText = "119"; },
       "Group Interval value must between 120-1225\n0 means disable switch group interval",
       "Error"},
      {"group interval with a letter", [](ConfigurationInput& in) { in.groupIntervalText = "12a"; },
       "Group Interval value must between 120-1225\n0 means disable switch group interval",
       "Error"},
      {"group interval not read",
       [](ConfigurationInput& in) { in.groupIntervalRuns = false, in.groupIntervalText = "12a"; },
       "", ""},
  };
  for (const Case& c : cases) {
    // Fresh input and a fresh request each round keep one case from influencing the next.
    ConfigurationInput in = base_;
    c.change(in);
    DeviceRecord request = FreshRequest();
    // SelectionDuplicateCheck takes no arguments: what counts as a duplicate comes from the global
    // selection and tables that SetUp prepared.
    CheckResult r = ConfigurationCheck(in, SelectionDuplicateCheck(), request);
    // For valid input both texts are expected empty, so passing cases run through the same two
    // comparisons.
    EXPECT_EQ(r.message, c.message) << c.name;
    EXPECT_EQ(r.caption, c.caption) << c.name;
  }
}

TEST_F(ConfigurationSequence, PassingValuesAreStoredInTheRequest) {
  // The leading zero must not make the number octal: 0120 would then be 80 and fall below the
  // minimum of 120. It is read as 120, while the text is kept as typed.
  base_.groupIntervalText = "0120";
  DeviceRecord request = FreshRequest();
  ASSERT_TRUE(ConfigurationCheck(base_, SelectionDuplicateCheck(), request).ok());
  EXPECT_STREQ(request.systemName, "core switch");
  EXPECT_STREQ(request.location, "rack 4");
  EXPECT_STREQ(request.password, "secret");
  EXPECT_EQ(request.ipAddress, Ip("10.1.2.3"));
  EXPECT_EQ(request.subnetMask, Ip("255.255.255.0"));
  // Mask and gateway are stored twice, as number and as text, and the two forms must agree.
  EXPECT_STREQ(request.maskText, "255.255.255.0");
  EXPECT_EQ(request.gateway, Ip("10.1.2.254"));
  EXPECT_STREQ(request.gatewayText, "10.1.2.254");
  EXPECT_EQ(request.groupInterval, 120);
  EXPECT_STREQ(request.groupIntervalText, "0120");
}

TEST_F(ConfigurationSequence, DhcpLeavesAddressesAndUnreadGroupIntervalEmpty) {
  // The static addresses from SetUp are still in the input, so zeros in the request show that they
  // were not copied over.
  base_.ipMode = kIpDhcp;
  base_.groupIntervalRuns = false;
  DeviceRecord request = FreshRequest();
  ASSERT_TRUE(ConfigurationCheck(base_, SelectionDuplicateCheck(), request).ok());
  EXPECT_EQ(request.ipAddress, 0u);
  EXPECT_EQ(request.subnetMask, 0u);
  EXPECT_EQ(request.gateway, 0u);
  // The -1 from FreshRequest survives, because a group interval that is not read must leave the
  // field alone.
  EXPECT_EQ(request.groupInterval, -1);
}

TEST_F(ConfigurationSequence, DiscoverySelectionKeepsOwnAddressUnlessAlsoMonitored) {
  Selection() = DeviceSelection{false, 0, 2, 1};
  base_.ipAddress = Ip("10.1.2.5");
  DeviceRecord request = FreshRequest();
  EXPECT_TRUE(ConfigurationCheck(base_, SelectionDuplicateCheck(), request).ok());
  // The same switch also standing in the Monitor List.
  MonitorTable().slot[1].ipAddress = Ip("10.1.2.5");
  CheckResult r = ConfigurationCheck(base_, SelectionDuplicateCheck(), request);
  EXPECT_EQ(r.message, "Duplicate IP address.");
  EXPECT_EQ(r.caption, "Setting fail");
}

// The order shown is length of the current, new and confirming password, then whether the last two
// match, then the characters of the new one. An empty confirmation therefore reports the length,
// not a mismatch.
TEST(PasswordSequence, StepsInOrder) {
  const std::string kLength = "Password must be 1-12 characters length.";
  struct Case {
    const char* original;
    const char* newPassword;
    const char* confirm;
    std::string message;
  } cases[] = {
      {"old", "new1", "new1", ""},
      {"", "new1", "new1", kLength},
      {"abcdefghijklm", "new1", "new1", kLength},
      {"old", "", "", kLength},
      {"old", "new1", "", kLength},
      {"old", "Secret", "secret", "Confirm password fail"},
      {"old", "a:b", "a:c", "Confirm password fail"},  // mismatch before the character rule
      {"old", "a:b", "a:b", "Please input valid new password!"},
      {"o:d", "new1", "new1", ""},  // the current password skips the character rule
  };
  for (const Case& c : cases) {
    DeviceRecord request = FreshRequest();
    CheckResult r = PasswordChangeCheck(c.original, c.newPassword, c.confirm, request);
    EXPECT_EQ(r.message, c.message) << c.original << "/" << c.newPassword << "/" << c.confirm;
    // The caption is checked only where a message is expected; the passing cases leave it open.
    if (!c.message.empty()) {
      EXPECT_EQ(r.caption, "Error");
    }
  }
  DeviceRecord request = FreshRequest();
  ASSERT_TRUE(PasswordChangeCheck("old", "new1", "new1", request).ok());
  // The current password goes into password and the new one into newPassword. Swapping them would
  // send the switch the wrong one as proof.
  EXPECT_STREQ(request.password, "old");
  EXPECT_STREQ(request.newPassword, "new1");
}

}  // namespace
}  // namespace quorix
