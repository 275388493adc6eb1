/*
 * Feeds hand-built switch replies to the reply handler and checks what they leave behind: rows in
 * the discovery and monitor lists, the records behind them, pending requests, the set sequence and
 * message boxes. A test typically builds a reply with Switch, changes a few fields and passes it
 * to Feed with a source address. Tables, pending requests and sequence outlive a single reply, so
 * the order of the feeds matters. Two tests feed replies from inside an open box, to show that
 * boxes queue up and do not nest.
 */
#include <algorithm>
#include <cstring>

#include "devices/reply_apply.h"
#include "devices_fixture.h"

namespace quorix::test {
namespace {

using ReplyTest = DevicesTest;

// Switch n of many: a MAC of its own for n up to 65535.
Reply Numbered(int n) {
  Reply r = Switch(n);
  // The last three MAC bytes become 0x77 and n in two bytes, high byte first: 300 gives 77 01 2c.
  // Numbers from 256 up therefore cannot meet the MACs of 0 to 255, whose fifth byte is 0.
  r.mac[3] = 0x77;
  r.mac[4] = static_cast<uint8_t>(n >> 8);
  r.mac[5] = static_cast<uint8_t>(n);
  return r;
}

TEST_F(ReplyTest, DiscoveryAnswerBecomesARowWithEveryCell) {
  Discovered(7);
  ASSERT_EQ(discovery_.GetItemCount(), 1);
  EXPECT_EQ(Column(discovery_, 0), std::vector<std::string>{MacText(7)});
  std::vector<std::string> row;
  for (int c = 0; c < 10; ++c) row.push_back(Cell(discovery_, 0, c));
  EXPECT_EQ(row,
            (std::vector<std::string>{MacText(7), "10.0.0.7", "2.001.002", "QV-ln8/p", "sw7",
                                      "Static", "rack", "255.255.255.0", "10.0.0.254", "125"}));
  const DeviceRecord& r = DiscoveryTable().slot[0];
  EXPECT_EQ(r.signature, kProtocolId);
  EXPECT_EQ(r.settableOptions[0], 0x3FFu);
  EXPECT_EQ(r.lastCommand, kReplyDiscovery);
  EXPECT_TRUE(boxes_.shown.empty());
}

// Each reply has a single wrong field, so either mismatch alone must drop it. The table slot is
// checked besides the list, since a record could be written without a row being shown.
TEST_F(ReplyTest, ForeignProtocolOrMinorVersionChangesNothing) {
  Reply other = Switch(1);
  other.protocolId = 0x11111111;
  Feed(other, Ip(1));
  Reply minor0 = Switch(2);
  minor0.minor = 0;
  Feed(minor0, Ip(2));
  EXPECT_EQ(discovery_.GetItemCount(), 0);
  EXPECT_TRUE(boxes_.shown.empty());
  EXPECT_EQ(DiscoveryTable().slot[0].macText[0], 0);
}

// The counter starts at 41. A reply carrying 40 leaves it alone and shows nothing; one carrying 41
// moves it to 42, shows the box and clears the pending MAC. The repeated datagram still carries
// 41, which no longer matches, so a duplicate cannot confirm twice.
TEST_F(ReplyTest, SetAnswerSequenceMustMatchAndIsConsumedOnce) {
  Discovered(1);
  ResetSetSequence(41);
  CopyField(Pending().setTargetMacText, MacText(1));
  Reply stale = Switch(1);
  stale.command = kReplySetFromDiscovery;
  stale.sequence = 40;
  Feed(stale, Ip(1));
  EXPECT_EQ(CurrentSetSequence(), 41);
  EXPECT_TRUE(boxes_.shown.empty());

  Reply answer = stale;
  answer.sequence = 41;
  Feed(answer, Ip(1));
  EXPECT_EQ(CurrentSetSequence(), 42);
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text, "Set Successful");
  EXPECT_EQ(boxes_.shown[0].caption, "Information");
  EXPECT_EQ(boxes_.shown[0].icon, BoxIcon::Information);
  EXPECT_EQ(Pending().setTargetMacText[0], 0);

  Feed(answer, Ip(1));  // the same datagram again
  EXPECT_EQ(CurrentSetSequence(), 42);
  EXPECT_EQ(boxes_.shown.size(), 1u);
}

TEST_F(ReplyTest, SetSuccessfulOncePerPendingRequest) {
  Monitored(3);
  // A set from the monitor list waits for an IP address, where one from the discovery list waits
  // for a MAC text.
  Pending().setTargetIp = Ip(3);
  Reply r = Switch(3);
  r.command = kReplySetFromMonitor;
  Feed(r, Ip(3));
  Feed(r, Ip(3));
  EXPECT_EQ(Texts(), std::vector<std::string>{"Set Successful"});
  // Nothing pending: a switch answering with address 0 confirms nothing.
  Reply zero = Switch(3);
  zero.command = kReplySetFromMonitor;
  zero.Address(kOptIpAddress, 0);
  Feed(zero, Ip(3));
  EXPECT_EQ(boxes_.shown.size(), 1u);
}

// One run of the error test: the result code and message option put into the reply, then the box
// text expected and whether the switch still gets its row.
struct ErrorCase {
  uint8_t result;
  const char* option30;  // nullptr: none
  const char* message;
  bool updatesRow;
};

class ReplyErrorTest : public DevicesTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(ReplyErrorTest, ShowsTheSwitchsErrorAndUpdatesOnlyFor6And255) {
  const ErrorCase& c = GetParam();
  Reply r = Switch(5);
  r.result = c.result;
  if (c.option30) r.Text(kOptDeviceMessage, c.option30);
  Feed(r, Ip(5));
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text, c.message);
  EXPECT_EQ(boxes_.shown[0].caption, "Error");
  EXPECT_EQ(boxes_.shown[0].icon, BoxIcon::Error);
  EXPECT_EQ(boxes_.shown[0].owner, &window_);
  EXPECT_EQ(discovery_.GetItemCount(), c.updatesRow ? 1 : 0);
  if (c.updatesRow) {
    EXPECT_EQ(Cell(discovery_, 0, kDisSystemName), "sw5");
  }
}

// Each result runs with and without a message option, and only 255 lets the option into the box
// text. In the last case each control character turns into one question mark: carriage return and
// line feed give two, the escape byte one.
INSTANTIATE_TEST_SUITE_P(
    Results, ReplyErrorTest,
    ::testing::Values(ErrorCase{2, nullptr, "Password incorrect.", false},
                      ErrorCase{2, "ignored", "Password incorrect.", false},
                      ErrorCase{6, nullptr, "Dynamic allocate IP fail", true},
                      ErrorCase{6, "ignored", "Dynamic allocate IP fail", true},
                      ErrorCase{200, nullptr, "Unknow error", false},
                      ErrorCase{200, "ignored", "Unknow error", false},
                      ErrorCase{255, nullptr, "Device return : unknow error", true},
                      ErrorCase{255, "port 3 is looped", "Device return : port 3 is looped", true},
                      ErrorCase{255, "port 3\r\nlooped\x1b", "Device return : port 3??looped?",
                                true}));

// A failed set is finished all the same: the counter moves on to 1 and the pending MAC is emptied.
// Texts is compared as a whole, which proves that no Set Successful box followed the error.
TEST_F(ReplyTest, ErrorAnswerStillAdvancesSequenceAndClearsPendingWithoutConfirming) {
  Discovered(1);
  CopyField(Pending().setTargetMacText, MacText(1));
  Reply r = Switch(1);
  r.command = kReplySetFromDiscovery;
  r.result = 6;
  Feed(r, Ip(1));
  EXPECT_EQ(CurrentSetSequence(), 1);
  EXPECT_EQ(Texts(), std::vector<std::string>{"Dynamic allocate IP fail"});
  EXPECT_EQ(Pending().setTargetMacText[0], 0);
}

// The pending upgrade MAC decides. Switch 9 is the target, so its answer raises the accepted flag
// and adds no row; switch 8 is not, so the same command is handled like an ordinary reply and adds
// one.
TEST_F(ReplyTest, UpgradeTriggerAnswerFromTargetOnlySetsAccepted) {
  CopyField(Pending().upgradeMacText, MacText(9));
  Reply r = Switch(9);
  r.command = kReplyUpgradeTrigger;
  Feed(r, Ip(9));
  EXPECT_EQ(Pending().upgradeAccepted.load(), 1);
  EXPECT_EQ(discovery_.GetItemCount(), 0);
  EXPECT_EQ(CurrentSetSequence(), 1);

  Reply other = Switch(8);
  other.command = kReplyUpgradeTrigger;
  // The answer before it moved the counter to 1, so this one carries 1 to match.
  other.sequence = 1;
  Feed(other, Ip(8));
  EXPECT_EQ(discovery_.GetItemCount(), 1);  // applied like any other

  EXPECT_EQ(UpgradedDeviceSeen().load(), 0);
  Discovered(9);
  EXPECT_EQ(UpgradedDeviceSeen().load(), 1);
}

TEST_F(ReplyTest, Command9UpdatesNothingAndLegacyReplyKeepsNoOptions) {
  Reply nine = Switch(1);
  nine.command = kReplyNoTableChange;
  Feed(nine, Ip(1));
  EXPECT_EQ(discovery_.GetItemCount(), 0);

  Reply legacy = Switch(2);
  // With major 1 the options that Switch put in are passed over: the system name stays empty,
  // while the address and the version, which starts with the major number, are still shown.
  legacy.major = 1;
  Feed(legacy, Ip(2));
  ASSERT_EQ(discovery_.GetItemCount(), 1);
  EXPECT_EQ(Cell(discovery_, 0, kDisIp), "10.0.0.2");
  EXPECT_EQ(Cell(discovery_, 0, kDisSystemName), "");
  EXPECT_EQ(Cell(discovery_, 0, kDisVersion), "1.001.002");
}

TEST_F(ReplyTest, MonitoredSwitchFoundByIpLosesIconByMacOnlyKeepsIt) {
  Monitored(1);
  Monitored(2);
  for (int slot : {0, 1}) {
    MonitorTable().slot[slot].notAliveLogged = 1;
    MonitorTable().slot[slot].aliveState = 2;
    ShowMonitorRow(slot);
  }
  Discovered(1);  // same IP as monitored
  Reply moved = Switch(2);
  // Source address 77 matches no monitored row, so the MAC finds slot 1. That row takes the new
  // address and counts the answer, yet its icon stays at 1, where the row found by IP went to -1.
  Feed(moved, Ip(77));  // the switch's address changed: found by MAC only
  EXPECT_EQ(discovery_.GetItemCount(), 0);
  ASSERT_EQ(monitor_.GetItemCount(), 2);
  EXPECT_EQ(monitor_.GetItemImage(0), -1);
  EXPECT_EQ(Cell(monitor_, 0, kMonSystemName), "sw1");
  EXPECT_EQ(monitor_.GetItemImage(1), 1);
  EXPECT_EQ(Cell(monitor_, 1, kMonIp), "10.0.0.77");
  EXPECT_EQ(MonitorTable().slot[1].answered, 1u);
  EXPECT_EQ(MonitorTable().slot[1].missedPolls, 0u);
}

TEST_F(ReplyTest, UnreportedIpModeKeptFromRevision2ClearedFromRevision1) {
  for (uint16_t revision : {1, 2}) {
    // Table and list are emptied separately, because each revision has to begin with a switch not
    // seen before; a leftover record could carry the IP mode over.
    ClearDeviceTables();
    discovery_.DeleteAllItems();
    Reply first = Switch(1);
    first.revision = revision;
    first.options.clear();
    first.IpMode(kIpDhcp);
    Feed(first, Ip(1));
    ASSERT_EQ(Cell(discovery_, 0, kDisIpMode), "DHCP");
    Reply silent = Switch(1);
    silent.revision = revision;
    silent.options.clear();
    Feed(silent, Ip(1));
    EXPECT_EQ(Cell(discovery_, 0, kDisIpMode), revision == 2 ? "DHCP" : "") << revision;
  }
}

// A discovery row is changed in place, so the red of the loader reply outlives the return to
// normal; a monitor row is rebuilt, which drops it. In the monitor list the status column keeps
// the system colour even for a loader.
TEST_F(ReplyTest, LoaderRowsAreRedAndAnUpdatedDiscoveryRowStaysRed) {
  Reply loader = Switch(4);
  loader.command = kReplyLoader;
  Feed(loader, Ip(4));
  ASSERT_EQ(discovery_.GetItemCount(), 1);
  EXPECT_EQ(DiscoveryTable().slot[0].loaderMode, kLoaderMode);
  for (int c = 0; c < discovery_.GetColumnCount(); ++c)
    EXPECT_EQ(discovery_.TextColour(0, c), kRed);
  EXPECT_EQ(Cell(discovery_, 0, kDisGroupInterval), "");

  Discovered(4);  // back from its loader, updated in place
  EXPECT_EQ(discovery_.GetItemCount(), 1);
  EXPECT_EQ(Cell(discovery_, 0, kDisGroupInterval), "125");
  EXPECT_EQ(discovery_.TextColour(0, kDisIp), kRed);

  Monitored(6);
  Reply monLoader = Switch(6);
  monLoader.command = kReplyLoader;
  Feed(monLoader, Ip(6));
  EXPECT_EQ(monitor_.TextColour(0, kMonStatus), kSystemText);
  EXPECT_EQ(monitor_.TextColour(0, kMonIp), kRed);
  EXPECT_EQ(Cell(monitor_, 0, kMonSystemName), "");
  EXPECT_EQ(Cell(monitor_, 0, kMonLocation), "");
  Feed(Switch(6), Ip(6));  // a monitor row is rebuilt: its colour goes
  EXPECT_EQ(monitor_.TextColour(0, kMonIp), kSystemText);
  EXPECT_EQ(Cell(monitor_, 0, kMonSystemName), "sw6");
}

TEST_F(ReplyTest, FullDiscoveryTableRefusesANewSwitch) {
  for (int n = 0; n < 256; ++n) Feed(Numbered(n), Ip(n));
  ASSERT_EQ(discovery_.GetItemCount(), 256);
  ASSERT_TRUE(boxes_.shown.empty());
  Discovered(1);
  EXPECT_EQ(Texts(), std::vector<std::string>{"Add fail, out of 256 devices"});
  EXPECT_EQ(boxes_.shown[0].caption, "Error");
  EXPECT_EQ(discovery_.GetItemCount(), 256);
}

TEST_F(ReplyTest, SelectionIsGivenBackByRowPosition) {
  Discovered(1);
  Discovered(2);
  discovery_.UserSelect({1});
  Discovered(1);
  EXPECT_EQ(discovery_.SelectedRows(), std::vector<int>{1});
}

// whileOpen plays the box's own event loop: replies arriving while it is open.
TEST_F(ReplyTest, RepliesDuringABoxAreAppliedAndTheirBoxesWaitTheirTurnMerged) {
  // open counts the boxes whose loop is running. A box shown from inside another's callback would
  // push maxOpen to 2.
  int open = 0, maxOpen = 0;
  std::vector<int> rowsWhileOpen;
  bool fed = false;
  boxes_.whileOpen = [&](const BoxRequest&) {
    maxOpen = std::max(maxOpen, ++open);
    if (!fed) {
      fed = true;
      Reply busy = Switch(1);
      busy.result = 255;
      busy.Text(kOptDeviceMessage, "busy");
      Feed(busy, Ip(1));  // same text and caption as the open box: waits
      Reply password = Switch(2);
      password.result = 2;
      for (int i = 0; i < 3; ++i) Feed(password, Ip(2));  // waits, shown once
      Feed(busy, Ip(1));                                  // merged with the waiting one
      Discovered(3);
    }
    // Two rows at each box: switch 1, whose result 255 still updates its row, and switch 3. Switch
    // 2 answers with result 2 and gets none.
    rowsWhileOpen.push_back(discovery_.GetItemCount());
    --open;
  };
  Reply first = Switch(1);
  first.result = 255;
  first.Text(kOptDeviceMessage, "busy");
  Feed(first, Ip(1));
  EXPECT_EQ(maxOpen, 1);
  // Six error replies give three boxes: the open one, then one busy and one password box from the
  // queue, in order of first arrival.
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Device return : busy", "Device return : busy",
                                               "Password incorrect."}));
  // The first reply's row is there while its own box is open; the others as they come.
  EXPECT_EQ(rowsWhileOpen, (std::vector<int>{2, 2, 2}));
  EXPECT_EQ(Column(discovery_, 0), (std::vector<std::string>{MacText(1), MacText(3)}));
  EXPECT_STREQ(DiscoveryTable().slot[0].systemName, "sw1");
  EXPECT_EQ(QueuedBoxCount(), 0u);
}

TEST_F(ReplyTest, AFloodOfErrorRepliesNeverStacksBoxes) {
  // Each box's loop reads the next error reply and the switch past the 256th.
  for (int n = 0; n < 256; ++n) Feed(Numbered(n), Ip(1));
  // sent is shared by all boxes and caps the flood at 2000 replies. Four go out per box, so 500
  // boxes must open one after another to reach it.
  int open = 0, maxOpen = 0, sent = 0;
  boxes_.whileOpen = [&](const BoxRequest&) {
    maxOpen = std::max(maxOpen, ++open);
    for (int i = 0; i < 4 && sent < 2000; ++i, ++sent) {
      // Odd i sends a switch the full table has no room for, i 0 a wrong password and i 2 an
      // unknown error, so merging equal boxes alone cannot empty the queue.
      Reply r = i % 2 ? Numbered(300 + sent) : Switch(5);
      if (i % 2 == 0) r.result = static_cast<uint8_t>(i == 0 ? 2 : 200);
      Feed(r, Ip(5));
    }
    --open;
  };
  Reply r = Switch(5);
  r.result = 2;
  Feed(r, Ip(5));
  EXPECT_EQ(sent, 2000);
  EXPECT_EQ(maxOpen, 1);
  EXPECT_EQ(discovery_.GetItemCount(), 256);
  EXPECT_EQ(QueuedBoxCount(), 0u);
}

TEST_F(ReplyTest, ShortDatagramReadsMissingBytesAsZero) {
  std::vector<uint8_t> bytes = Switch(1).Bytes();
  bytes.resize(10);
  HandleReply(bytes, Ip(1));
  EXPECT_EQ(discovery_.GetItemCount(), 0);
  HandleReply({}, Ip(1));
  EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(ReplyTest, FromSocketReadsOneDatagramOfThatSocketWithItsSource) {
  constexpr int kSocket = 5, kOther = 6;
  // The other socket's datagram is queued first, so simply taking the oldest one would show
  // address 9 rather than 7.
  sender_.Queue(Switch(2).Bytes(), Ip(9), kOther);
  sender_.Queue(Switch(1).Bytes(), Ip(7), kSocket);
  EXPECT_TRUE(HandleReplyFromSocket(kSocket));
  EXPECT_FALSE(HandleReplyFromSocket(kSocket));  // nothing queued
  ASSERT_EQ(discovery_.GetItemCount(), 1);
  EXPECT_EQ(Cell(discovery_, 0, kDisIp), IpText(7));
  EXPECT_EQ(sender_.queued[kOther].size(), 1u);
}

}  // namespace
}  // namespace quorix::test
