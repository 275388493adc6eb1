// The reconciliation against tables fed by hand. The addresses are from the
// documentation range (RFC 5737) and the interface names do not exist, so every
// socket is made but none can bind: nothing can reach a network.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "net/interface_watcher.h"
#include "net/reconcile.h"
#include "platform/message_box.h"
#include "platform/wnd.h"
#include "settings/settings.h"
#include "support/fixed_interface_tables.h"
#include "support/queued_gui_dispatcher.h"
#include "support/recording_message_box_host.h"

namespace quorix {
namespace {

// The result is in network byte order, as inet_pton writes it, and the address and mask columns of
// the tables are filled in the same order.
uint32_t Ip(const char* text) {
  in_addr a{};
  inet_pton(AF_INET, text, &a);
  return a.s_addr;
}

// Starts with two interfaces, index 7 and index 9, that have adapters but no addresses. A test
// edits the tables, calls Pass and looks at what the socket set made of the difference.
struct WatcherFixture : ::testing::Test {
  WatcherFixture() {
    settings.basePort = 0xB000;
    settings.multicastGroup = "239.0.0.250";
    tables.adapters = std::vector<AdapterRow>{{7, {2, 0, 0, 0, 0, 7}}, {9, {2, 0, 0, 0, 0, 9}}};
    tables.interfaces = std::vector<InterfaceRow>{{7, "qxtest7"}, {9, "qxtest9"}};
    tables.addresses = std::vector<AddressRow>{};
  }
  // One reconciliation followed by whatever it queued for the GUI thread, both on the test's own
  // thread, so the effects are in place when Pass returns.
  void Pass() {
    watcher.RunPass();
    gui.RunPending();
  }
  const InterfaceSockets* Find(const std::string& name) {
    for (const auto& i : set.Interfaces())
      if (i.name == name) return &i;
    return nullptr;
  }
  std::vector<std::string> BoxTexts() {
    std::vector<std::string> texts;
    for (const auto& b : boxes.shown) texts.push_back(b.text);
    return texts;
  }

  // Declaration order matters: set is built from settings, and watcher from set and tables, so
  // those come first and are destroyed last.
  QueuedGuiDispatcher gui;
  RecordingMessageBoxHost boxes;
  Settings settings;
  FixedInterfaceTables tables;
  SocketSet set{settings};
  // The fixture never starts the watcher's thread. Passes happen when a test calls Pass, and the
  // hour is just a value that cannot matter.
  InterfaceWatcher watcher{set, tables, std::chrono::hours(1)};
};

TEST_F(WatcherFixture, TablesBecomeInterfacesWithTheAdaptersMacAndTheirAddresses) {
  tables.addresses = std::vector<AddressRow>{{Ip("192.0.2.1"), 9, Ip("255.255.255.0")},
                                             {0, 7, 0},  // 0.0.0.0 rows are skipped
                                             {Ip("198.51.100.1"), 4, Ip("255.255.255.0")},
                                             {Ip("192.0.2.2"), 9, Ip("255.255.0.0")}};
  tables.adapters->pop_back();  // no adapter for index 9: zero MAC
  InterfaceList list;
  RebuildInterfaceList(tables, list, nullptr);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].name, "qxtest7");
  EXPECT_EQ(list[0].mac, (std::array<uint8_t, 6>{2, 0, 0, 0, 0, 7}));
  EXPECT_TRUE(list[0].addresses.empty());
  EXPECT_EQ(list[1].mac, (std::array<uint8_t, 6>{}));
  ASSERT_EQ(list[1].addresses.size(), 2u);
  EXPECT_EQ(list[1].addresses[0].address, Ip("192.0.2.1"));
  EXPECT_EQ(list[1].addresses[1].mask, Ip("255.255.0.0"));

  // The list still holds two entries at this point, so the check shows that an unreadable adapter
  // table empties it instead of leaving old entries standing.
  tables.adapters = std::nullopt;
  RebuildInterfaceList(tables, list, nullptr);
  EXPECT_TRUE(list.empty());
}

TEST_F(WatcherFixture, AnInterfaceGetsSocketsOnlyOnceItHasAnAddress) {
  // Both interfaces exist but have no address, so neither gets an entry in the set.
  Pass();
  EXPECT_TRUE(set.Interfaces().empty());
  tables.addresses->push_back({Ip("192.0.2.1"), 7, Ip("255.255.255.0")});
  Pass();
  ASSERT_EQ(set.Interfaces().size(), 1u);
  const InterfaceSockets& iface = set.Interfaces()[0];
  EXPECT_EQ(iface.name, "qxtest7");
  EXPECT_EQ(iface.index, 7u);
  EXPECT_EQ(iface.mac, (MacAddress{2, 0, 0, 0, 0, 7}));
  ASSERT_EQ(iface.addresses.size(), 1u);
  const AddressSockets& a = iface.addresses[0];
  EXPECT_EQ(a.slot, 0);
  // A slot owns four consecutive messages in the order broadcast, multicast, reply, TFTP, starting
  // at 33273 + 4 * slot.
  EXPECT_EQ(a.broadcastMessage, 33273);
  EXPECT_EQ(a.multicastMessage, 33274);
  EXPECT_EQ(a.replyMessage, 33275);
  EXPECT_EQ(a.tftpMessage, 33276);
  EXPECT_NE(a.replySocket, kInvalidSocket);
  EXPECT_EQ(set.SocketForMessage(33273), a.broadcastSocket);
  EXPECT_EQ(set.SocketForMessage(33274), a.multicastSocket);
  EXPECT_EQ(set.SocketForMessage(33275), a.replySocket);
  EXPECT_EQ(set.SocketForMessage(33276), a.tftpSocket);
  // 33277 would be the first message of slot 1, which is not taken, and 33272 lies just below the
  // range. Both must give no socket.
  EXPECT_EQ(set.SocketForMessage(33277), kInvalidSocket);
  EXPECT_EQ(set.SocketForMessage(33272), kInvalidSocket);
}

TEST_F(WatcherFixture, BindFailuresShowTheirBoxesWithTheirOwners) {
  CDialog main{DialogTemplate{}};
  set.SetNotifyWindow(&main);
  tables.addresses->push_back({Ip("192.0.2.1"), 7, Ip("255.255.255.0")});
  Pass();
  // One address means four sockets, and each failed bind shows a box of its own. The order of the
  // boxes is fixed too, since text and owner are compared by position.
  ASSERT_EQ(boxes.shown.size(), 4u);
  // Two of the boxes belong to the notify window and two have no owner, so both kinds must be kept
  // apart when the bind code changes.
  const std::pair<const char*, CWnd*> expected[] = {{"Bind socket error", &main},
                                                    {"Bind tftps socket error", nullptr},
                                                    {"Bind socket error", &main},
                                                    {"Bind  socket error", nullptr}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(boxes.shown[i].text, expected[i].first);
    EXPECT_EQ(boxes.shown[i].caption, "Error");
    EXPECT_EQ(boxes.shown[i].owner, expected[i].second);
    EXPECT_EQ(boxes.shown[i].buttons, BoxButtons::Ok);
  }
}

TEST_F(WatcherFixture, SecondAddressGetsFourNewSocketsAndTheFirstKeepsItsOwn) {
  tables.addresses->push_back({Ip("192.0.2.1"), 7, Ip("255.255.255.0")});
  Pass();
  // Taken by value: the next pass adds to the same vector, and a reference into it could be left
  // dangling.
  const AddressSockets first = set.Interfaces()[0].addresses[0];
  tables.addresses->push_back({Ip("192.0.2.2"), 7, Ip("255.255.255.0")});
  Pass();
  const auto& addresses = set.Interfaces()[0].addresses;
  ASSERT_EQ(addresses.size(), 2u);
  EXPECT_EQ(addresses[0].replySocket, first.replySocket);
  EXPECT_EQ(addresses[0].tftpSocket, first.tftpSocket);
  EXPECT_EQ(addresses[0].slot, 0);
  EXPECT_EQ(addresses[1].slot, 1);
  // The first address's sockets are still open, so a new descriptor equal to an old one would mean
  // a socket was shared rather than created.
  for (int fd : {addresses[1].replySocket, addresses[1].tftpSocket, addresses[1].multicastSocket,
                 addresses[1].broadcastSocket}) {
    EXPECT_NE(fd, kInvalidSocket);
    for (int old :
         {first.replySocket, first.tftpSocket, first.multicastSocket, first.broadcastSocket})
      EXPECT_NE(fd, old);
  }
}

TEST_F(WatcherFixture, MaskChangeKeepsTheSocketsAndStoresTheNewMask) {
  tables.addresses->push_back({Ip("192.0.2.1"), 7, Ip("255.255.255.0")});
  Pass();
  // A copy again, because the entry may be updated in place and a reference would then compare the
  // new state with itself.
  const AddressSockets before = set.Interfaces()[0].addresses[0];
  // The address is what identifies the entry; a new mask alone must not cost it its sockets or its
  // slot.
  tables.addresses->back().mask = Ip("255.255.0.0");
  Pass();
  const AddressSockets& after = set.Interfaces()[0].addresses[0];
  EXPECT_EQ(after.mask, Ip("255.255.0.0"));
  EXPECT_EQ(after.replySocket, before.replySocket);
  EXPECT_EQ(after.broadcastSocket, before.broadcastSocket);
  EXPECT_EQ(after.slot, before.slot);
}

TEST_F(WatcherFixture, RenamedInterfaceIsReleasedAndAddedAgain) {
  tables.addresses->push_back({Ip("192.0.2.1"), 7, Ip("255.255.255.0")});
  tables.addresses->push_back({Ip("198.51.100.1"), 9, Ip("255.255.255.0")});
  Pass();
  ASSERT_EQ(set.Interfaces().size(), 2u);
  (*tables.interfaces)[0].name = "qxtest7b";
  Pass();
  ASSERT_EQ(set.Interfaces().size(), 2u);
  // The interface kept its index 7 but counts as a new one because the name differs. It is
  // therefore appended after qxtest9, which moves to the front and keeps slot 1.
  EXPECT_EQ(set.Interfaces()[0].name, "qxtest9");
  EXPECT_EQ(set.Interfaces()[0].addresses[0].slot, 1);
  EXPECT_EQ(set.Interfaces()[1].name, "qxtest7b");
  EXPECT_EQ(set.Interfaces()[1].addresses[0].slot, 0);  // freed and taken again
}

TEST_F(WatcherFixture, VanishedAddressIsReleasedAndComesBackWithNewSockets) {
  tables.addresses->push_back({Ip("192.0.2.1"), 7, Ip("255.255.255.0")});
  Pass();
  tables.addresses->clear();
  Pass();
  EXPECT_TRUE(set.Interfaces().empty());
  // Losing its last address removes the interface's entry, and the slot has to be released with
  // it, or addresses that come and go would use up the slots.
  EXPECT_FALSE(set.Slots()[0].used);
  tables.addresses->push_back({Ip("192.0.2.1"), 7, Ip("255.255.255.0")});
  Pass();
  ASSERT_EQ(set.Interfaces().size(), 1u);
  EXPECT_EQ(set.Interfaces()[0].addresses.size(), 1u);
}

TEST_F(WatcherFixture, UnreadableInterfaceTableReleasesEverythingAndSaysSoOnEveryPass) {
  tables.addresses->push_back({Ip("192.0.2.1"), 7, Ip("255.255.255.0")});
  Pass();
  // The first pass left its bind failures here; without clearing them the exact comparison below
  // would fail.
  boxes.shown.clear();
  // nullopt stands for a table that could not be read, as opposed to an empty one. Two passes give
  // two boxes, so this error is repeated for as long as it lasts.
  tables.interfaces = std::nullopt;
  Pass();
  Pass();
  EXPECT_TRUE(set.Interfaces().empty());
  EXPECT_EQ(BoxTexts(),
            (std::vector<std::string>{"GetInterfaceInfo error", "GetInterfaceInfo error"}));
  EXPECT_EQ(boxes.shown[0].caption, "Error");
}

TEST_F(WatcherFixture, ErrorBoxesArrivingWhileOneIsOpenWaitTheirTurnMerged) {
  tables.interfaces = std::nullopt;
  int open = 0, maxOpen = 0, passes = 0;
  boxes.whileOpen = [&](const BoxRequest&) {
    // If a second box opened inside the first one's event loop, open would reach 2 and maxOpen
    // would keep it.
    maxOpen = std::max(maxOpen, ++open);
    // The box's own event loop: the watcher goes on failing meanwhile.
    while (passes < 3) {
      // Counted before the pass runs, so even a nested box could not start the loop afresh, and it
      // ends after three rounds.
      ++passes;
      Pass();
    }
    --open;
  };
  Pass();
  EXPECT_EQ(maxOpen, 1);
  // Four passes fail, the outer one and three while its box is open, yet two boxes appear: the
  // first, and one standing for the three that waited.
  EXPECT_EQ(BoxTexts(),
            (std::vector<std::string>{"GetInterfaceInfo error", "GetInterfaceInfo error"}));
}

TEST_F(WatcherFixture, The25thAddressGetsNoSocketsAndAskForMoreEventIds) {
  for (int i = 1; i <= 25; ++i) {
    std::string text = "192.0.2." + std::to_string(i);
    tables.addresses->push_back({Ip(text.c_str()), 7, Ip("255.255.255.0")});
  }
  Pass();
  const auto& addresses = set.Interfaces()[0].addresses;
  ASSERT_EQ(addresses.size(), 25u);
  EXPECT_EQ(addresses[23].slot, 23);
  // Slots run from 0 to 23, so the last message is 33273 + 4 * 23 + 3 = 33368.
  EXPECT_EQ(addresses[23].tftpMessage, 33368);
  // The 25th address is still listed, but with slot -1 and no sockets.
  EXPECT_EQ(addresses[24].slot, -1);
  EXPECT_EQ(addresses[24].replySocket, kInvalidSocket);
  EXPECT_EQ(addresses[24].broadcastSocket, kInvalidSocket);
  ASSERT_FALSE(boxes.shown.empty());
  // Bind failures of the 24 addresses before it come first in the list, so the shortage is looked
  // for at the end.
  EXPECT_EQ(boxes.shown.back().text, "Please define enough Event ID.");
  EXPECT_EQ(boxes.shown.back().caption, "Error");
  // Later passes leave it alone: the box is not repeated.
  boxes.shown.clear();
  Pass();
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(WatcherFixture, CloseAllLeavesTheSetEmptyForGood) {
  tables.addresses->push_back({Ip("192.0.2.1"), 7, Ip("255.255.255.0")});
  Pass();
  set.CloseAll();
  EXPECT_TRUE(set.Interfaces().empty());
  // The table still lists the address, so a pass would open its sockets again if CloseAll did not
  // shut the set permanently.
  Pass();
  EXPECT_TRUE(set.Interfaces().empty());
  EXPECT_EQ(set.SocketForMessage(33275), kInvalidSocket);
}

TEST(InterfaceWatcherThread, StopWakesItFromItsSleepAndJoins) {
  QueuedGuiDispatcher gui;
  Settings settings;
  FixedInterfaceTables tables;
  SocketSet set{settings};
  InterfaceWatcher watcher{set, tables, std::chrono::hours(1)};
  watcher.Start();
  watcher.Stop();  // returns although the interval is an hour
  int passes = watcher.Passes();
  // The thread either finished its first pass or was stopped before it; a second would need the
  // hour to go by.
  EXPECT_LE(passes, 1);
  // A second Stop on a watcher that has already ended must return too, and must not cause another
  // pass.
  watcher.Stop();
  EXPECT_EQ(watcher.Passes(), passes);
}

}  // namespace
}  // namespace quorix
