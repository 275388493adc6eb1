// The management and TFTP ports on a machine shared with other users: another
// user cannot bind them while the program runs, and the program's own sockets
// still read every reply once. Two adapters: PC eth0 10.77.0.1/16 (sw1
// 10.77.1.1) and eth1 10.78.0.1/16 (sw2 10.78.1.1).
#include <arpa/inet.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <map>

#include "lab/net/pc_side.h"
#include "lab/support/lab_support.h"

namespace quorix::lab {
namespace {

constexpr uid_t kNobody = 65534;

// An unprivileged user's bind of address:port with every sharing option set:
// 0 when it was bound, else the bind's errno.
int BindAsNobody(uint32_t address, uint16_t port) {
  pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(250);
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) _exit(251);
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = address;
    local.sin_port = htons(port);
    _exit(bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 ? 0 : errno);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SharedMachine, AnotherUserCannotBindTheProgramsPorts) {
  PcSide pc;
  ASSERT_EQ(pc.set.Interfaces().size(), 2u);
  ASSERT_TRUE(pc.boxes.shown.empty());
  // A port the program does not hold: the unprivileged bind works at all.
  ASSERT_EQ(BindAsNobody(Ip("10.77.0.1"), kBasePort + 3), 0);
  const uint16_t ports[] = {kBasePort, kBasePort + 1, kBasePort + 6, kTftpLocalPort};
  for (const char* address : {"0.0.0.0", "10.77.0.1", "10.78.0.1"}) {
    for (uint16_t port : ports) {
      EXPECT_EQ(BindAsNobody(Ip(address), port), EADDRINUSE) << address << ":" << port;
    }
  }
}

TEST(SharedMachine, EveryReplyReachesItsMessageOnce) {
  PcSide pc;
  struct Side {
    const char* node;
    const char* sw;
    const char* local;
    const char* subnetBroadcast;
    const char* device;
  } sides[] = {{"sw1", "10.77.1.1", "10.77.0.1", "10.77.255.255", "eth0"},
               {"sw2", "10.78.1.1", "10.78.0.1", "10.78.255.255", "eth1"}};
  uint8_t tag = 0;
  for (const Side& side : sides) {
    SCOPED_TRACE(side.node);
    const AddressSockets& a = pc.Find(side.device)->addresses.at(0);
    const std::map<uint16_t, int> messageOf = {{kBasePort, a.broadcastMessage},
                                               {kBasePort + 1, a.replyMessage},
                                               {kBasePort + 6, a.multicastMessage}};
    std::map<uint8_t, int> expected;  // tag -> message
    {
      Peer sw(side.node, Ip(side.sw), 0);
      ASSERT_TRUE(sw.ok());
      in_addr out{};
      out.s_addr = Ip(side.sw);
      setsockopt(sw.fd(), IPPROTO_IP, IP_MULTICAST_IF, &out, sizeof out);
      for (const char* to : {side.local, "255.255.255.255", side.subnetBroadcast}) {
        for (const auto& [port, message] : messageOf) {
          ASSERT_TRUE(sw.SendTo(Ip(to), port, {++tag}));
          expected[tag] = message;
        }
      }
      ASSERT_TRUE(sw.SendTo(Ip(kGroup), kBasePort + 6, {++tag}));
      expected[tag] = a.multicastMessage;
    }
    pc.main.got.clear();
    pc.PumpUntil([&] { return pc.main.got.size() >= expected.size(); });
    pc.Pump(std::chrono::milliseconds(300));  // a second copy would come now
    std::map<uint8_t, int> got;
    for (const Received& r : pc.main.got) {
      ASSERT_EQ(r.bytes.size(), 1u);
      EXPECT_EQ(got.count(r.bytes[0]), 0u) << "read twice: " << int(r.bytes[0]);
      got[r.bytes[0]] = r.message;
      EXPECT_EQ(r.from.ipHostOrder, ntohl(Ip(side.sw)));
    }
    EXPECT_EQ(got, expected);
  }
}

}  // namespace
}  // namespace quorix::lab
