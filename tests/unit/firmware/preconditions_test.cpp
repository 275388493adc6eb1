// The checks before the upgrade dialog opens, and the button's whole road.
#include <gtest/gtest.h>

#include "firmware_fixture.h"
#include "net/local_address_table.h"

namespace quorix::test {
namespace {

// The first number becomes the top byte, so Ip(192, 168, 1, 10) is 0xC0A8010A, the same value as
// kSwitchIp. Each part is cast before its shift because 192 << 24 does not fit a signed int.
uint32_t Ip(int a, int b, int c, int d) {
  return uint32_t(a) << 24 | uint32_t(b) << 16 | uint32_t(c) << 8 | uint32_t(d);
}

class PreconditionTest : public FirmwareEnv {
 protected:
  PreconditionTest() { net.addressTable = MakeAddressTable(addresses); }
  void SetAddresses(std::vector<UpgradeAddressRow> rows) {
    addresses = std::move(rows);
    net.addressTable = MakeAddressTable(addresses);
  }

  std::vector<UpgradeAddressRow> addresses = {{Ip(127, 0, 0, 1), Ip(255, 0, 0, 0)},
                                              {Ip(192, 168, 1, 2), Ip(255, 255, 255, 0)}};
};

TEST_F(PreconditionTest, DuplicateAddressWithinTheListedRows) {
  DeviceTable& t = DiscoveryTable();
  t.slot[0] = SwitchRecord();
  t.slot[1] = SwitchRecord();
  t.slot[1].ipAddress = Ip(192, 168, 1, 20);
  t.slot[2] = SwitchRecord();  // same address as slot 0
  // The third argument limits how many slots are compared. With 2, the twin in slot 2 is out of
  // range, and slot 0 is not taken as a duplicate of itself; with 3, the twin is found.
  EXPECT_EQ(CheckUpgradePreconditions(t.slot[0], t, 2), 0);
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(CheckUpgradePreconditions(t.slot[0], t, 3), -1);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "Duplicate IP");
  EXPECT_EQ(boxes.shown[0].caption, "Error");
  EXPECT_EQ(boxes.shown[0].icon, BoxIcon::Error);
  EXPECT_EQ(boxes.shown[0].owner, &mainWindow);
}

TEST_F(PreconditionTest, SubnetOfALocalAddress) {
  struct Case {
    std::vector<UpgradeAddressRow> rows;
    uint32_t device;
    const char* text;  // nullptr: passes
    BoxIcon icon;
    const char* caption;
  };
  // Only the last of the forty rows matches the device, so this case passes only if the row at
  // index 39 is still examined.
  std::vector<UpgradeAddressRow> forty(40, UpgradeAddressRow{Ip(10, 1, 0, 1), Ip(255, 255, 0, 0)});
  forty.back() = {Ip(192, 168, 1, 2), Ip(255, 255, 255, 0)};
  // The matching row is still at index 39, yet one row more than forty turns the answer into a
  // refusal, with a warning icon and the application title instead of the usual error box.
  std::vector<UpgradeAddressRow> fortyOne = forty;
  fortyOne.push_back({Ip(172, 16, 0, 1), Ip(255, 255, 0, 0)});
  const char* notSame = "The device IP and manager IP are not in the same subnet";
  const Case cases[] = {
      {{{Ip(10, 0, 0, 5), Ip(255, 0, 0, 0)}}, Ip(192, 168, 1, 1), notSame, BoxIcon::Error, "Error"},
      {{{Ip(10, 0, 0, 5), Ip(255, 0, 0, 0)}}, Ip(10, 200, 1, 1), nullptr, BoxIcon::None, ""},
      {{{Ip(127, 0, 0, 1), Ip(255, 0, 0, 0)}}, Ip(127, 0, 0, 2), nullptr, BoxIcon::None, ""},
      {{}, Ip(192, 168, 1, 1), notSame, BoxIcon::Error, "Error"},
      {forty, Ip(192, 168, 1, 9), nullptr, BoxIcon::None, ""},
      {fortyOne, Ip(192, 168, 1, 9), "Nics have too much IP,ErrorID dd 122", BoxIcon::Warning,
       kAppTitle},
  };
  for (const Case& c : cases) {
    SetAddresses(c.rows);
    // Boxes pile up in the recording host, so without this the count of one below would include
    // those of earlier cases.
    boxes.shown.clear();
    DeviceRecord r = SwitchRecord();
    r.ipAddress = c.device;
    DeviceTable& t = DiscoveryTable();
    // The device is the only listed record, so the duplicate check has nothing to find and the
    // result depends on the subnet alone.
    t.slot[0] = r;
    EXPECT_EQ(CheckUpgradePreconditions(r, t, 1), c.text ? -1 : 0);
    if (!c.text) {
      EXPECT_TRUE(boxes.shown.empty());
      continue;
    }
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, c.text);
    EXPECT_EQ(boxes.shown[0].icon, c.icon);
    EXPECT_EQ(boxes.shown[0].caption, c.caption);
    EXPECT_EQ(boxes.shown[0].owner, &mainWindow);
  }
}

TEST(LocalAddressTable, MachineTableHoldsLoopback) {
  AddressTable t = ReadMachineAddressTable();
  ASSERT_EQ(t.error, 0);
  bool loopback = false;
  for (const UpgradeAddressRow& row : t.rows)
    if (row.address == 0x7F000001 && row.mask == 0xFF000000) loopback = true;
  EXPECT_TRUE(loopback);
}

// The button's road through the selection check to the open dialog.
class OpenTest : public PreconditionTest {
 protected:
  // The row is appended while the slot is given by the caller. The tests use slot 0 with an empty
  // list, so row and slot are both 0.
  void ListInDiscovery(int slot, const DeviceRecord& r, bool selected) {
    DiscoveryTable().slot[slot] = r;
    int row = discoveryList.InsertItem(discoveryList.GetItemCount(), FieldText(r.macText));
    if (selected) discoveryList.SetItemStates(row, kRowSelected);
  }
};

TEST_F(OpenTest, SelectedSwitchBecomesTheTarget) {
  DeviceRecord r = SwitchRecord();
  r.subnetMask = Ip(255, 255, 0, 0);
  ListInDiscovery(0, r, true);
  OpenFirmwareUpgrade();
  // The streamed text is evaluated only when the assertion fails, and then there is a first box to
  // read.
  ASSERT_TRUE(boxes.shown.empty()) << boxes.shown[0].text;
  ASSERT_EQ(FirmwareDialogs().size(), 1u);
  Firmware_Upgrade& d = *FirmwareDialogs()[0];
  EXPECT_TRUE(d.Initialized());
  EXPECT_EQ(d.GetDlgItemText(kIdFwDeviceIp), "192.168.1.10");
  EXPECT_EQ(d.GetDlgItemText(kIdFwDeviceMac), kSwitchMac);
  EXPECT_EQ(FieldText(Pending().upgradeMacText), kSwitchMac);
  EXPECT_EQ(FirmwareDialogs()[0]->Session().Target().ipAddress, kSwitchIp);
  EXPECT_EQ(FirmwareDialogs()[0]->Session().Target().subnetMask, Ip(255, 255, 0, 0));
  EXPECT_FALSE(Selection().inMonitorList);
}

TEST_F(OpenTest, DiscoveryListRowWinsOverAMonitorListRow) {
  // Differs from the discovery record in both MAC and address, so the target shows which list was
  // used. Both rows are selected at once.
  DeviceRecord m = SwitchRecord();
  CopyField(m.macText, "00c0f2000001");
  CopyField(m.ipText, "192.168.1.50");
  m.ipAddress = Ip(192, 168, 1, 50);
  MonitorTable().slot[0] = m;
  int row = monitorList.InsertItem(0, "");
  monitorList.SetItemText(row, 1, "192.168.1.50");
  monitorList.SetItemStates(row, kRowSelected);
  ListInDiscovery(0, SwitchRecord(), true);
  OpenFirmwareUpgrade();
  ASSERT_EQ(FirmwareDialogs().size(), 1u);
  EXPECT_EQ(FirmwareDialogs()[0]->Session().Target().ipAddress, kSwitchIp);
  EXPECT_EQ(FirmwareDialogs()[0]->GetDlgItemText(kIdFwDeviceMac), kSwitchMac);
}

TEST_F(OpenTest, NoSelectionAndRefusalsOpenNothing) {
  OpenFirmwareUpgrade();
  DeviceRecord r = SwitchRecord();
  ListInDiscovery(0, r, true);
  SetAddresses({{Ip(10, 0, 0, 5), Ip(255, 0, 0, 0)}});
  OpenFirmwareUpgrade();
  std::vector<std::string> texts;
  for (const BoxRequest& b : boxes.shown) texts.push_back(b.text);
  EXPECT_EQ(texts,
            (std::vector<std::string>{"Please select one device",
                                      "The device IP and manager IP are not in the same subnet"}));
  EXPECT_TRUE(FirmwareDialogs().empty());
}

TEST_F(OpenTest, SecondUpgradeIsRefusedWhileOneIsVerified) {
  ASSERT_TRUE(Verification().Start(mainWindow, 0, 0));
  // This switch is selected and on a local subnet, so the running verification is the only thing
  // left to refuse it.
  ListInDiscovery(0, SwitchRecord(), true);
  OpenFirmwareUpgrade();
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, kVerificationRunningText);
  EXPECT_EQ(boxes.shown[0].caption, "Error");
  EXPECT_TRUE(FirmwareDialogs().empty());
  timers.Advance(std::chrono::seconds(300));  // let it end
  EXPECT_FALSE(Verification().Running());
}

}  // namespace
}  // namespace quorix::test
