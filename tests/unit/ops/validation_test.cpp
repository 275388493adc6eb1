/*
 * Tests the rules that check what a user enters: addresses, masks, gateways, field text, password
 * length, group interval and duplicate addresses. Most tests run literal cases through one rule
 * and name the failing input. The duplicate check instead works on two small tables built by its
 * fixture, with row counts passed in, so it needs no window or list.
 */
#include "ops/validation.h"

#include <gtest/gtest.h>

#include <cstring>

#include "protocol/mgmt.h"

namespace quorix {
namespace {

uint32_t Ip(const char* dotted) {
  uint32_t v = 0;
  EXPECT_TRUE(ParseDotted(dotted, v)) << dotted;
  return v;
}

// The entry rule (classful host part) beside the looser rule for addresses a
// switch reports: a network or broadcast address is usable, not enterable.
TEST(HostAddressRule, ClassfulHostPartAndUsableAddress) {
  struct Case {
    const char* address;
    bool ok;
    bool usable;
  } cases[] = {
      {"10.0.0.1", true, true},        {"172.16.0.1", true, true},
      {"192.168.1.1", true, true},     {"10.1.0.0", true, true},
      {"0.1.2.3", false, false},       {"127.0.0.1", false, false},
      {"10.0.0.0", false, true},       {"10.255.255.255", false, true},
      {"172.16.0.0", false, true},     {"172.16.255.255", false, true},
      {"192.168.1.0", false, true},    {"192.168.1.255", false, true},
      {"224.0.0.1", false, false},     {"255.255.255.255", false, false},
      {"0.0.0.0", false, false},       {"223.255.255.254", true, true},
      {"126.255.255.254", true, true}, {"191.255.0.1", true, true},
      {"240.0.0.1", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsValidHostAddress(Ip(c.address)), c.ok) << c.address;
    EXPECT_EQ(IsUsableHostAddress(Ip(c.address)), c.usable) << c.address;
  }
}

TEST(AddressRules, MaskGatewayHostPartContiguity) {
  // All zeros and all ones are refused as a mask here, although IsContiguousMask below accepts
  // both.
  EXPECT_FALSE(IsValidMaskOctets(Ip("0.0.0.0")));
  EXPECT_FALSE(IsValidMaskOctets(Ip("255.255.255.255")));
  EXPECT_TRUE(IsValidMaskOctets(Ip("255.255.255.254")));
  // This rule does not ask for contiguous bits; that is left to IsContiguousMask, which refuses
  // such a pattern.
  EXPECT_TRUE(IsValidMaskOctets(Ip("255.0.255.0")));

  EXPECT_TRUE(IsValidGatewayOctet(Ip("0.0.0.0")));
  EXPECT_TRUE(IsValidGatewayOctet(Ip("222.1.1.1")));
  // A first octet of 222 passes and 223 does not, while the host address rule above still accepts
  // 223.255.255.254. An octet of 0 is accepted as well.
  EXPECT_FALSE(IsValidGatewayOctet(Ip("223.0.0.1")));
  EXPECT_FALSE(IsValidGatewayOctet(Ip("255.0.0.1")));

  EXPECT_FALSE(IsHostPartValid(Ip("10.1.0.0"), Ip("255.255.0.0")));
  EXPECT_FALSE(IsHostPartValid(Ip("10.1.255.255"), Ip("255.255.0.0")));
  EXPECT_TRUE(IsHostPartValid(Ip("10.1.0.1"), Ip("255.255.0.0")));
  // A full mask leaves no host bits, so there is nothing to refuse.
  EXPECT_TRUE(IsHostPartValid(Ip("10.1.0.0"), Ip("255.255.255.255")));
  // With a single host bit the part is either all zeros or all ones, so neither address of the
  // pair passes.
  EXPECT_FALSE(IsHostPartValid(Ip("10.1.2.2"), Ip("255.255.255.254")));
  EXPECT_FALSE(IsHostPartValid(Ip("10.1.2.3"), Ip("255.255.255.254")));

  // A gateway of 0 passes without having to lie in the subnet.
  EXPECT_TRUE(IsGatewayInSubnet(Ip("10.1.2.3"), 0, Ip("255.255.255.0")));
  EXPECT_TRUE(IsGatewayInSubnet(Ip("10.1.2.3"), Ip("10.1.2.254"), Ip("255.255.255.0")));
  EXPECT_FALSE(IsGatewayInSubnet(Ip("10.1.2.3"), Ip("10.1.3.254"), Ip("255.255.255.0")));

  EXPECT_TRUE(IsContiguousMask(0));
  EXPECT_TRUE(IsContiguousMask(Ip("255.255.255.0")));
  EXPECT_TRUE(IsContiguousMask(Ip("255.255.255.255")));
  EXPECT_TRUE(IsContiguousMask(Ip("255.128.0.0")));
  EXPECT_FALSE(IsContiguousMask(Ip("255.0.255.0")));
  EXPECT_FALSE(IsContiguousMask(Ip("0.0.0.1")));
}

// The character directly before decides: ':' passes after a space, and '|' passes after that ':'.
// A letter, a digit or a full stop before it fails, and so does having nothing before it, as in
// ':ab'. Carriage returns and bytes outside ASCII are refused wherever they stand.
TEST(FieldTextRule, RestrictedCharactersNeedASpaceOrAnotherBefore) {
  struct Case {
    std::string text;
    bool ok;
  } cases[] = {
      {"", true},
      {"Switch 12 north", true},
      {"room :3", true},
      {"a :|", true},  // a restricted character after another restricted one
      {"a:b", false},
      {"7:b", false},
      {"x.:", false},
      {"x_/", false},
      {":ab", false},
      {"ab\rcd", false},
      {std::string("caf\xe9"), false},
      {"~`!@#$%^&*{}[]()_-+=.", true},
      {"a ,", true},
      {"a,", false},
      {"a\\", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidFieldText(c.text), c.ok) << c.text;
}

TEST(PasswordLengthRule, OneToTwelve) {
  EXPECT_FALSE(IsValidPasswordLength(""));
  EXPECT_TRUE(IsValidPasswordLength("a"));
  // Twelve characters, the longest accepted; the next line has thirteen.
  EXPECT_TRUE(IsValidPasswordLength("abcdefghijkl"));
  EXPECT_FALSE(IsValidPasswordLength("abcdefghijklm"));
}

TEST(GroupIntervalRule, DigitsAndRange) {
  struct Case {
    const char* text;
    bool ok;
    int value;
  } cases[] = {
      {"", true, 0},         {"0", true, 0},
      {"120", true, 120},    {"0120", true, 120},
      {"1225", true, 1225},  {"119", false, 119},
      {"1226", false, 1226}, {"12a", false, -7},
      {"-120", false, -7},   {"99999999999999999999", false, -7},
  };
  for (const Case& c : cases) {
    // -7 marks cases whose output is not compared. Refused numbers such as 119 and 1226 are still
    // written to value, so a caller must look at the result before using it.
    int value = -7;
    EXPECT_EQ(IsValidGroupInterval(c.text, value), c.ok) << c.text;
    if (c.value != -7) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
  // Starts from 0, itself an accepted interval, to show that an overflowing number is refused
  // whatever the variable held before.
  int value = 0;
  EXPECT_FALSE(IsValidGroupInterval("99999999999999999999", value));
}

// The duplicate check over explicit tables: slots 0.. up to the stored row counts.
class DuplicateAddress : public ::testing::Test {
 protected:
  void SetUp() override {
    // Zeroed slots hold address 0, so only the four addresses set below can match.
    std::memset(&monitor_, 0, sizeof monitor_);
    std::memset(&discovery_, 0, sizeof discovery_);
    monitor_.slot[0].ipAddress = Ip("10.0.0.10");
    monitor_.slot[1].ipAddress = Ip("10.0.0.11");
    discovery_.slot[0].ipAddress = Ip("10.0.0.20");
    discovery_.slot[1].ipAddress = Ip("10.0.0.21");
  }
  // The index names the selected row in the table chosen by inMonitor. The default counts cover
  // the two filled slots of each table.
  bool Dup(const char* ip, bool inMonitor, int index, int mRows = 2, int dRows = 2) {
    return IsDuplicateAddress(Ip(ip), inMonitor, index, monitor_, mRows, discovery_, dRows);
  }
  DeviceTable monitor_;
  DeviceTable discovery_;
};

TEST_F(DuplicateAddress, MonitorSelectionComparesOtherMonitoredAndAllDiscovered) {
  EXPECT_FALSE(Dup("10.0.0.10", true, 0));  // its own address
  EXPECT_TRUE(Dup("10.0.0.11", true, 0));
  EXPECT_TRUE(Dup("10.0.0.21", true, 0));
  EXPECT_FALSE(Dup("10.0.0.99", true, 0));
  // Only the rows counted when the dialog opened are compared.
  EXPECT_FALSE(Dup("10.0.0.21", true, 0, 2, 1));
}

TEST_F(DuplicateAddress, DiscoverySelectionComparesMonitoredOnly) {
  EXPECT_FALSE(Dup("10.0.0.20", false, 0));
  EXPECT_FALSE(Dup("10.0.0.21", false, 0));  // another discovered switch
  EXPECT_TRUE(Dup("10.0.0.10", false, 0));
  // A monitor count of 1 leaves out slot 1, which holds this address.
  EXPECT_FALSE(Dup("10.0.0.11", false, 0, 1, 2));
  // A switch present in both tables is refused with its own address.
  discovery_.slot[0].ipAddress = Ip("10.0.0.10");
  EXPECT_TRUE(Dup("10.0.0.10", false, 0));
}

TEST_F(DuplicateAddress, RowCountsBeyondTheTableAreClamped) {
  // A count of 100000 has to stop at the table's size, or the search would read past the array; -5
  // has to count as no rows.
  EXPECT_FALSE(Dup("10.0.0.99", true, 0, 100000, -5));
}

}  // namespace
}  // namespace quorix
