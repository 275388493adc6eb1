// Two adapters on two subnets: PC eth0 10.77.0.1/16 (switch sw1 10.77.1.1) and
// eth1 10.78.0.1/16 (switch sw2 10.78.1.1).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "lab/net/pc_side.h"
#include "lab/support/lab_support.h"
#include "net/igmp_report.h"

namespace quorix::lab {
namespace {

// Works out at 20002, where the switch-side peers listen for what SendUnicast, SendBroadcast and
// SendMulticast send.
constexpr uint16_t kDevicePort = kBasePort + 2;

// Bytes 20 to 25 start as zeros, so a MAC found there later was written by the send. The tag in
// byte 0 only tells the requests of different tests apart.
std::vector<uint8_t> Request(uint8_t tag) {
  std::vector<uint8_t> d(40, 0);
  d[0] = tag;
  return d;
}

// Needs a datagram of at least 26 bytes; the 40 bytes of Request leave room for the six bytes of
// the MAC.
std::vector<uint8_t> MacOf(const Datagram& d) {
  return std::vector<uint8_t>(d.bytes.begin() + 20, d.bytes.begin() + 26);
}

// The port comes back in host order but the address stays in network order, so callers compare it
// with Ip() directly. If getsockname fails, both are 0 from the zeroed structure.
uint16_t LocalPort(int fd, uint32_t* address = nullptr) {
  sockaddr_in a{};
  socklen_t n = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  if (address) *address = a.sin_addr.s_addr;
  return ntohs(a.sin_port);
}

// Gives an empty string for a socket tied to no device, since the name buffer starts zeroed.
std::string BoundDevice(int fd) {
  char name[32] = {};
  socklen_t n = sizeof name;
  getsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, name, &n);
  return name;
}

// Long enough for a stray or second datagram to turn up. Pump(kQuiet) runs its full 300 ms,
// because its condition is never true.
constexpr auto kQuiet = std::chrono::milliseconds(300);

// gtest builds a new fixture for each test, so each one starts with sockets opened by PcSide's
// first pass. The destructor body runs before the members are destroyed, so the addresses go while
// pc's sockets may still be open.
struct TwoAdapters : ::testing::Test {
  // What a test added goes again, also when it failed half way.
  ~TwoAdapters() override {
    Shell(
        "ip addr del 10.77.0.2/16 dev eth0 2>/dev/null; ip addr del 10.77.0.2/24 dev eth0 "
        "2>/dev/null; ip route del 10.99.0.0/16 2>/dev/null; ip link del eth2 2>/dev/null; "
        "ip link del eth3 2>/dev/null; true");
    Shell(
        "ip addr del 10.99.0.5/16 dev eth0 2>/dev/null; ip addr del 192.168.99.5/24 dev eth0 "
        "2>/dev/null; true",
        "sw1");
  }
  PcSide pc;
  std::vector<uint8_t> eth0Mac = PcMac("eth0");
  std::vector<uint8_t> eth1Mac = PcMac("eth1");
};

TEST_F(TwoAdapters, EverySocketIsMadeAndBoundWithItsMessages) {
  EXPECT_TRUE(pc.boxes.shown.empty());
  ASSERT_EQ(pc.set.Interfaces().size(), 2u);
  const InterfaceSockets& eth0 = pc.set.Interfaces()[0];
  EXPECT_EQ(eth0.name, "eth0");
  EXPECT_EQ(std::vector<uint8_t>(eth0.mac.begin(), eth0.mac.end()), eth0Mac);
  const AddressSockets& a = eth0.addresses.at(0);
  uint32_t bound = 0;
  EXPECT_EQ(LocalPort(a.broadcastSocket, &bound), kBasePort);
  EXPECT_EQ(bound, Ip("10.77.0.1"));
  EXPECT_EQ(LocalPort(a.replySocket), kBasePort + 1);
  EXPECT_EQ(LocalPort(a.multicastSocket), kBasePort + 6);
  EXPECT_EQ(LocalPort(a.tftpSocket), kTftpLocalPort);
  // Compared with "at least" because Linux reports more than was asked for: it doubles the size
  // set, to cover its own bookkeeping.
  EXPECT_GE(GrantedReceiveBuffer(a.replySocket), kReceiveBufferBytes);
  EXPECT_EQ(BoundDevice(eth0.wildMulticastSocket), "eth0");
  EXPECT_EQ(pc.set.Interfaces()[1].addresses.at(0).broadcastMessage, 33273 + 4);
}

TEST_F(TwoAdapters, UnicastToTheSecondSubnetLeavesOnlyFromTheSecondAdapter) {
  Peer sw1("sw1", 0, kDevicePort), sw2("sw2", 0, kDevicePort);
  ASSERT_TRUE(sw1.ok() && sw2.ok());
  auto request = Request(1);
  ASSERT_EQ(pc.set.SendUnicast(ntohl(Ip("10.78.1.1")), request), 0);
  auto at2 = sw2.ReceiveAll(kQuiet);
  ASSERT_EQ(at2.size(), 1u);
  EXPECT_EQ(at2[0].from, Ip("10.78.0.1"));
  EXPECT_EQ(at2[0].fromPort, kBasePort + 1);
  EXPECT_EQ(MacOf(at2[0]), eth1Mac);
  EXPECT_TRUE(sw1.ReceiveAll(kQuiet).empty());
}

// The first subnet's switch hears the request once, from eth0 with eth0's MAC,
// whichever adapter the set lists first; the second subnet hears nothing.
TEST_F(TwoAdapters, UnicastToTheFirstSubnetLeavesOnlyFromTheFirstAdapter) {
  Peer sw1("sw1", 0, kDevicePort), sw2("sw2", 0, kDevicePort);
  ASSERT_TRUE(sw1.ok() && sw2.ok());
  // The second round repeats the send with the interface list turned round, so a send that simply
  // took the first entry would fail in one of the two.
  for (int order = 0; order < 2; ++order) {
    SCOPED_TRACE(order == 0 ? "eth0 listed first" : "eth1 listed first");
    if (order == 1) {
      // eth0 without addresses leaves the set; back again it is listed after eth1.
      ASSERT_EQ(Shell("ip addr flush dev eth0"), 0);
      // This pass must come between the flush and the add. With one pass after both, the watcher
      // would find the same address as before and eth0 would keep its place.
      pc.watcher.RunPass();
      ASSERT_EQ(Shell("ip addr add 10.77.0.1/16 dev eth0"), 0);
      pc.watcher.RunPass();
      ASSERT_EQ(pc.set.Interfaces().size(), 2u);
      // Without this check the second round could silently repeat the first.
      ASSERT_EQ(pc.set.Interfaces()[0].name, "eth1");
    }
    auto request = Request(5);
    ASSERT_EQ(pc.set.SendUnicast(ntohl(Ip("10.77.1.1")), request), 0);
    auto at1 = sw1.ReceiveAll(kQuiet);
    ASSERT_EQ(at1.size(), 1u);
    EXPECT_EQ(at1[0].from, Ip("10.77.0.1"));
    EXPECT_EQ(at1[0].fromPort, kBasePort + 1);
    EXPECT_EQ(MacOf(at1[0]), eth0Mac);
    EXPECT_TRUE(sw2.ReceiveAll(kQuiet).empty());
  }
}

TEST_F(TwoAdapters, UnicastOutsideEveryLocalSubnetLeavesFromEveryAddress) {
  Peer sw1("sw1", 0, kDevicePort);
  // No route: the first send fails and says why.
  auto request = Request(2);
  EXPECT_EQ(pc.set.SendUnicast(ntohl(Ip("10.99.0.5")), request), -1);
  EXPECT_EQ(pc.set.LastError(), ENETUNREACH);

  ASSERT_EQ(Shell("ip addr add 10.99.0.5/16 dev eth0", "sw1"), 0);
  ASSERT_EQ(Shell("ip route add 10.99.0.0/16 dev eth0"), 0);
  EXPECT_EQ(pc.set.SendUnicast(ntohl(Ip("10.99.0.5")), request), 0);
  auto got = sw1.ReceiveAll(kQuiet);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].from, Ip("10.77.0.1"));
  EXPECT_EQ(MacOf(got[0]), eth0Mac);
  EXPECT_EQ(got[1].from, Ip("10.78.0.1"));
  EXPECT_EQ(MacOf(got[1]), eth1Mac);
  for (const auto& d : got) EXPECT_EQ(d.fromPort, kBasePort + 1);
  // The MACs went into the copies only: the caller's request is as it was.
  EXPECT_EQ(request, Request(2));
  Shell("ip route del 10.99.0.0/16 dev eth0");
  Shell("ip addr del 10.99.0.5/16 dev eth0", "sw1");
}

TEST_F(TwoAdapters, BroadcastAndMulticastLeaveOncePerInterface) {
  // Gives eth0 two addresses. If each address sent, sw1 would count four datagrams below instead
  // of two.
  ASSERT_EQ(Shell("ip addr add 10.77.0.2/16 dev eth0"), 0);
  pc.watcher.RunPass();
  ASSERT_EQ(pc.Find("eth0")->addresses.size(), 2u);
  Peer sw1("sw1", 0, kDevicePort), sw2("sw2", 0, kDevicePort);
  // Both peers join the group before anything is sent, since a multicast datagram is not kept for
  // members who join later.
  ASSERT_TRUE(sw1.Join(kGroup, Ip("10.77.1.1")) && sw2.Join(kGroup, Ip("10.78.1.1")));
  auto request = Request(3);
  ASSERT_EQ(pc.set.SendBroadcast(request), 0);
  ASSERT_EQ(pc.set.SendMulticast(request), 0);
  struct Expect {
    Peer& peer;
    const char* from;
    std::vector<uint8_t> mac;
  } cases[] = {{sw1, "10.77.0.1", eth0Mac}, {sw2, "10.78.0.1", eth1Mac}};
  for (auto& c : cases) {
    auto got = c.peer.ReceiveAll(kQuiet);
    // One broadcast and one multicast, in the order they were sent; the ports below tell them
    // apart.
    ASSERT_EQ(got.size(), 2u) << c.from;
    EXPECT_EQ(got[0].fromPort, kBasePort);      // broadcastSocket
    EXPECT_EQ(got[1].fromPort, kBasePort + 6);  // multicastSocket
    for (const auto& d : got) {
      EXPECT_EQ(d.from, Ip(c.from));
      EXPECT_EQ(MacOf(d), c.mac);
    }
  }
  Shell("ip addr del 10.77.0.2/16 dev eth0");
}

TEST_F(TwoAdapters, RepliesFromASwitchOfAnotherSubnetReachReplyReception) {
  ASSERT_EQ(Shell("ip addr add 192.168.99.5/24 dev eth0", "sw1"), 0);
  {
    Peer sw("sw1", Ip("192.168.99.5"), 0);
    ASSERT_TRUE(sw.ok());
    in_addr out{};
    out.s_addr = Ip("192.168.99.5");
    // Picks the interface for the group datagram by its address; otherwise the kernel would choose
    // by its routing table.
    setsockopt(sw.fd(), IPPROTO_IP, IP_MULTICAST_IF, &out, sizeof out);
    const uint32_t all = htonl(INADDR_BROADCAST);
    // The payload numbers the four datagrams from 1, so the check below does not depend on the
    // order in which different sockets are read.
    ASSERT_TRUE(sw.SendTo(all, kBasePort, {1}));
    ASSERT_TRUE(sw.SendTo(all, kBasePort + 1, {2}));
    ASSERT_TRUE(sw.SendTo(all, kBasePort + 6, {3}));
    ASSERT_TRUE(sw.SendTo(Ip(kGroup), kBasePort + 6, {4}));
    pc.PumpUntil([&] { return pc.main.got.size() >= 4; });
    // Keeps pumping after the fourth datagram, so one delivered twice shows up as a fifth.
    pc.Pump(kQuiet);
  }
  Shell("ip addr del 192.168.99.5/24 dev eth0", "sw1");
  const AddressSockets& first = pc.Find("eth0")->addresses[0];
  ASSERT_EQ(pc.main.got.size(), 4u);
  const int expected[] = {first.broadcastMessage, first.replyMessage, first.multicastMessage,
                          first.multicastMessage};
  for (const Received& r : pc.main.got) {
    ASSERT_EQ(r.bytes.size(), 1u);
    // Payload 3, for example, looks up expected[2], the multicast message of eth0's first address;
    // payload 4 came through the group and expects the same one.
    EXPECT_EQ(r.message, expected[r.bytes[0] - 1]) << int(r.bytes[0]);
    EXPECT_EQ(r.from.ipHostOrder, ntohl(Ip("192.168.99.5")));
  }
}

TEST_F(TwoAdapters, TftpDatagramsGoToTheTftpWindowNeverToReplyReception) {
  Peer sw1("sw1", Ip("10.77.1.1"), 69);
  ASSERT_TRUE(sw1.SendTo(Ip("10.77.0.1"), kTftpLocalPort, {9}));
  pc.Pump(kQuiet);
  // main counts only event messages that are not TFTP, so 0 means the datagram was not announced
  // as a reply, broadcast or multicast.
  EXPECT_EQ(pc.main.messages, 0);
  ReadingWindow firmware(pc.set, true);
  ASSERT_EQ(pc.set.AttachTftpWindow(&firmware), 1);
  // The datagram was sent before this window was attached; it has waited in the socket and must be
  // announced now.
  pc.PumpUntil([&] { return !firmware.got.empty(); });
  ASSERT_EQ(firmware.got.size(), 1u);
  EXPECT_EQ(firmware.got[0].message, pc.Find("eth0")->addresses[0].tftpMessage);
  EXPECT_EQ(pc.main.messages, 0);
  EXPECT_TRUE(pc.main.got.empty());

  // TFTP sends leave the datagram as it is, from port 64517 of the address
  // whose subnet holds the switch.
  std::vector<uint8_t> data(40, 0xAB);
  ASSERT_EQ(pc.set.SendTftp(ntohl(Ip("10.77.1.1")), data, 69, 0xFFFF0000), 0);
  auto got = sw1.ReceiveAll(kQuiet);
  ASSERT_EQ(got.size(), 1u);
  // Unlike a request, bytes 20 to 25 still hold 0xAB: no MAC is written into TFTP data.
  EXPECT_EQ(got[0].bytes, data);
  EXPECT_EQ(got[0].from, Ip("10.77.0.1"));
  EXPECT_EQ(got[0].fromPort, kTftpLocalPort);
  // The switch's longer mask (/24) puts it in no local subnet: every address sends.
  ASSERT_EQ(pc.set.SendTftp(ntohl(Ip("10.77.1.1")), data, 69, 0xFFFFFF00), 0);
  EXPECT_EQ(sw1.ReceiveAll(kQuiet).size(), 2u);
  // firmware is destroyed at the end of this body, before the fixture's pc, so the set must let go
  // of it first.
  pc.set.AttachTftpWindow(nullptr);
}

// The waiting receive (the upload's thread, the command line's loop): each
// datagram with its source and the kind of socket it came by, only of the kinds
// asked, from the sockets there are now; empty (not blocked for good) when none
// comes.
TEST_F(TwoAdapters, WaitingReceiveTakesDatagramsOfTheKindsAskedFromTheSocketsOfNow) {
  std::array<uint8_t, 600> buffer{};
  EXPECT_FALSE(pc.set.ReceiveWaiting(ReceiveKinds::Tftp, buffer, kReceiveWaitMs));
  EXPECT_FALSE(pc.set.ReceiveWaiting(ReceiveKinds::Both, buffer, 0));
  // Tries up to 50 times with a wait of 20, so a datagram still on its way does not fail the test.
  // The bytes land in the shared buffer, which the next receive overwrites.
  auto receive = [&](ReceiveKinds kinds) {
    std::optional<quorix::Received> got;
    for (int i = 0; i < 50 && !got; ++i) got = pc.set.ReceiveWaiting(kinds, buffer, 20);
    return got;
  };

  Peer sw1("sw1", Ip("10.77.1.1"), 0);
  // The bytes have the form of a TFTP acknowledgement: opcode 4, then the block number. The number
  // changes each round, so bytes left from the last one cannot pass.
  for (uint8_t block = 1; block <= 3; ++block) {
    ASSERT_TRUE(sw1.SendTo(Ip("10.77.0.1"), kTftpLocalPort, {0, 4, 0, block}));
    const std::optional<quorix::Received> got = receive(ReceiveKinds::Tftp);
    ASSERT_TRUE(got) << "block " << int(block);
    EXPECT_EQ(got->length, 4u);
    EXPECT_EQ(buffer[3], block);
    EXPECT_EQ(got->kind, SocketKind::Tftp);
    EXPECT_EQ(got->source.ipHostOrder, ntohl(Ip("10.77.1.1")));
  }
  Peer sw2("sw2", Ip("10.78.1.1"), 0);
  ASSERT_TRUE(sw2.SendTo(Ip("10.78.0.1"), kTftpLocalPort, {0, 4, 0, 9}));
  std::optional<quorix::Received> got = receive(ReceiveKinds::Tftp);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->source.ipHostOrder, ntohl(Ip("10.78.1.1")));

  // A reply waits for a receive that asks for management datagrams.
  ASSERT_TRUE(sw1.SendTo(Ip("10.77.0.1"), kBasePort + 1, {7}));
  // Gives the reply time to arrive, so the empty result below is due to its kind and not to its
  // being late.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(pc.set.ReceiveWaiting(ReceiveKinds::Tftp, buffer, kReceiveWaitMs));
  got = receive(ReceiveKinds::Both);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->kind, SocketKind::Management);
  EXPECT_EQ(buffer[0], 7);

  // An address added after the first receive is read as well.
  ASSERT_EQ(Shell("ip addr add 10.77.0.2/16 dev eth0"), 0);
  // The pass opens the new address's sockets; a datagram sent before it would find no socket on
  // that address.
  pc.watcher.RunPass();
  ASSERT_TRUE(sw1.SendTo(Ip("10.77.0.2"), kTftpLocalPort, {0, 4, 0, 5}));
  got = receive(ReceiveKinds::Tftp);
  ASSERT_TRUE(got);
  EXPECT_EQ(buffer[3], 5);
  EXPECT_FALSE(pc.set.ReceiveWaiting(ReceiveKinds::Tftp, buffer, kReceiveWaitMs));
}

TEST_F(TwoAdapters, WatcherFollowsAddressChanges) {
  // A copy, not a reference: the passes below may change the list, and the old socket numbers are
  // needed for the comparison.
  const AddressSockets first = pc.Find("eth0")->addresses[0];
  // A second address: four new sockets, the first keeps its own.
  ASSERT_EQ(Shell("ip addr add 10.77.0.2/16 dev eth0"), 0);
  pc.watcher.RunPass();
  {
    const auto& addresses = pc.Find("eth0")->addresses;
    ASSERT_EQ(addresses.size(), 2u);
    EXPECT_EQ(addresses[0].replySocket, first.replySocket);
    EXPECT_EQ(addresses[0].broadcastSocket, first.broadcastSocket);
    uint32_t bound = 0;
    EXPECT_EQ(LocalPort(addresses[1].replySocket, &bound), kBasePort + 1);
    EXPECT_EQ(bound, Ip("10.77.0.2"));
    Peer sw1("sw1", Ip("10.77.1.1"), kDevicePort);
    ASSERT_TRUE(sw1.SendTo(Ip("10.77.0.2"), kBasePort + 1, {5}));
    pc.PumpUntil([&] { return !pc.main.got.empty(); });
    ASSERT_EQ(pc.main.got.size(), 1u);
    EXPECT_EQ(pc.main.got[0].message, addresses[1].replyMessage);
  }
  // Only the mask changes: the sockets stay.
  const AddressSockets second = pc.Find("eth0")->addresses[1];
  ASSERT_EQ(Shell("ip addr del 10.77.0.2/16 dev eth0"), 0);
  ASSERT_EQ(Shell("ip addr add 10.77.0.2/24 dev eth0"), 0);
  // No pass ran between the delete and the add, so the watcher sees one address whose mask went
  // from /16 to /24, not one that left and came back.
  pc.watcher.RunPass();
  {
    const AddressSockets& now = pc.Find("eth0")->addresses.at(1);
    EXPECT_EQ(now.replySocket, second.replySocket);
    EXPECT_EQ(now.slot, second.slot);
    EXPECT_EQ(now.mask, Ip("255.255.255.0"));
  }
  Shell("ip addr del 10.77.0.2/24 dev eth0");
  pc.watcher.RunPass();
  EXPECT_EQ(pc.Find("eth0")->addresses.size(), 1u);
}

TEST_F(TwoAdapters, WatcherFollowsInterfacesComingRenamedAndGoing) {
  ASSERT_EQ(Shell("ip link add eth2 type veth peer name eth2p"), 0);
  Shell("ip link set eth2 up && ip link set eth2p up");
  pc.watcher.RunPass();
  EXPECT_EQ(pc.Find("eth2"), nullptr);  // no IPv4 address: no sockets
  ASSERT_EQ(Shell("ip addr add 10.79.0.1/16 dev eth2"), 0);
  pc.watcher.RunPass();
  ASSERT_NE(pc.Find("eth2"), nullptr);
  EXPECT_EQ(std::vector<uint8_t>(pc.Find("eth2")->mac.begin(), pc.Find("eth2")->mac.end()),
            PcMac("eth2"));
  EXPECT_EQ(BoundDevice(pc.Find("eth2")->wildReplySocket), "eth2");

  // The link goes down first because Linux may refuse to rename an interface that is up. Its IPv4
  // address survives both steps.
  ASSERT_EQ(Shell("ip link set eth2 down && ip link set eth2 name eth3 && ip link set eth3 up"), 0);
  pc.watcher.RunPass();
  EXPECT_EQ(pc.Find("eth2"), nullptr);
  ASSERT_NE(pc.Find("eth3"), nullptr);
  EXPECT_EQ(BoundDevice(pc.Find("eth3")->wildReplySocket), "eth3");
  EXPECT_EQ(pc.Find("eth3")->addresses.size(), 1u);

  // The watcher thread, with a short interval: the only address goes, and comes back.
  InterfaceWatcher fast(pc.set, pc.tables, std::chrono::milliseconds(50));
  fast.Start();
  auto present = [&] {
    // Find takes no lock itself, and the watcher thread may change the list meanwhile. Only a bool
    // leaves the lambda, so no pointer into the list outlives the lock.
    auto lock = pc.set.Lock();
    return pc.Find("eth3") != nullptr;
  };
  ASSERT_EQ(Shell("ip addr del 10.79.0.1/16 dev eth3"), 0);
  pc.PumpUntil([&] { return !present(); }, std::chrono::milliseconds(5000));
  // PumpUntil does not say whether it ran out of time, so the condition is checked again.
  EXPECT_FALSE(present());
  ASSERT_EQ(Shell("ip addr add 10.79.0.1/16 dev eth3"), 0);
  pc.PumpUntil(present, std::chrono::milliseconds(5000));
  EXPECT_TRUE(present());
  // Find is called without the lock from here on, so the thread has to be stopped first.
  fast.Stop();
  {
    uint32_t bound = 0;
    EXPECT_EQ(LocalPort(pc.Find("eth3")->addresses.at(0).replySocket, &bound), kBasePort + 1);
    EXPECT_EQ(bound, Ip("10.79.0.1"));
  }
  Shell("ip link del eth3");
  pc.watcher.RunPass();
  EXPECT_EQ(pc.Find("eth3"), nullptr);
  EXPECT_TRUE(pc.boxes.shown.empty());
}

// The capture filter reads byte 20 of the IP packet, which is the IGMP type only after a plain
// 20-byte header. The kernel's reports carry a 4-byte option there, so they do not match.
TEST_F(TwoAdapters, IgmpReportIsAVersion1ReportWithAGoodChecksum) {
  const std::string out =
      (std::filesystem::temp_directory_path() / ("quorix-igmp-" + std::to_string(getpid())))
          .string();
  // Our report has no IP options, unlike the kernel's own reports.
  std::string capture =
      "tshark -i eth0 -n -f 'igmp and ip[20] = 0x12' -c 1 -a duration:15 "
      "-T fields -e igmp.version -e igmp.type "
      "-e igmp.checksum.status -e igmp.maddr > " +
      out + ".txt 2> " + out + ".err";
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    execl("/bin/sh", "sh", "-c", capture.c_str(), static_cast<char*>(nullptr));
    // Reached only when execl fails. _exit keeps the child from running the parent's exit handlers
    // or the rest of the tests.
    _exit(127);
  }
  // tshark writes this line to its error output once it starts to capture; reports sent earlier
  // would be missed.
  auto capturing = [&] {
    std::ifstream err(out + ".err");
    std::stringstream s;
    s << err.rdbuf();
    return s.str().find("Capturing on") != std::string::npos;
  };
  pc.PumpUntil(capturing, std::chrono::milliseconds(10000));
  const IgmpReport report = BuildIgmpReport(ntohl(Ip(kGroup)));
  int status = 0;
  // waitpid gives 0 while the capture runs and its process id once it has ended after one packet.
  // Sending repeats for at most 50 times 200 ms, about 10 seconds.
  for (int i = 0; i < 50 && waitpid(child, &status, WNOHANG) == 0; ++i) {
    pc.set.SendIgmpReport(report);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  // If the loop already collected the child, waitpid gives -1 here and nothing is killed.
  if (waitpid(child, &status, WNOHANG) == 0) {
    kill(child, SIGTERM);
    waitpid(child, &status, 0);
  }
  std::ifstream in(out + ".txt");
  std::string line;
  std::getline(in, line);
  std::printf("tshark: %s\n", line.c_str());
  // Tab-separated in the order of the -e options: version 1, type 0x12, checksum status 1 for
  // good, then the group. With no packet caught the line is empty and this fails.
  EXPECT_EQ(line, std::string("1\t0x12\t1\t") + kGroup);
  std::remove((out + ".txt").c_str());
  std::remove((out + ".err").c_str());
}

}  // namespace
}  // namespace quorix::lab
