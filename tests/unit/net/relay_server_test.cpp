// The owner's side of the relay over a real UNIX socket in a private temporary
// folder, with a socket set of no interfaces (nothing reaches a network): who
// sees a switch's answer, and that the sends the relay makes for its clients are
// not taken for the owner's own requests.
#include "net/relay_server.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "protocol/header.h"
#include "settings/settings.h"
#include "support/manual_clock.h"

namespace quorix {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kSwitchA = 0x0A4D0101;
constexpr uint32_t kSwitchB = 0x0A4D0102;
constexpr uint32_t kStranger = 0x0A4D0163;

std::vector<uint8_t> Request(uint16_t command) {
  std::vector<uint8_t> out(kHeaderSize, 0);
  BuildHeader(out, command, 0x1234);
  return out;
}

std::vector<uint8_t> Answer(uint16_t code, uint16_t sequence) {
  MgmtHeader h;
  h.versionMajor = 2;
  h.command = code;
  h.sequence = sequence;
  std::vector<uint8_t> out(kHeaderSize + 12, 0x33);
  EncodeHeader(h, out);
  return out;
}

class RelayServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "quorix-relay-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    place_ = {root_.string(), (root_ / "owner.lock").string(), (root_ / "owner.sock").string()};
    std::string error;
    auto lock = OwnerLock::TryTake(place_.lockPath, error);
    ASSERT_TRUE(lock) << error;
    clock_.now = std::chrono::milliseconds(1000);
    server_ = std::make_unique<RelayServer>(
        place_, std::move(lock), set_, OwnerIdentity{OwnerFace::Window, "quorix"}, clock_, error);
    ASSERT_EQ(error, "");
  }
  void TearDown() override {
    for (int fd : clients_) close(fd);
    server_.reset();
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // Everything the server has to read, as its loop would.
  void Serve() {
    for (int round = 0; round < 3; ++round) {
      for (const auto& w : server_->Watches(false)) server_->OnReady(w.fd, true, false);
    }
  }

  void Send(int fd, const RelayMessage& m) {
    const std::vector<uint8_t> bytes = EncodeRelayMessage(m);
    ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
    Serve();
  }

  // A connected client, welcomed.
  int Connect() {
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, place_.socketPath.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    clients_.push_back(fd);
    Serve();
    Send(fd, {.kind = RelayKind::Hello, .pid = 1, .name = "quorix-cli poll"});
    std::array<uint8_t, kMaxRelayMessage> buffer;
    const ssize_t n = recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
    EXPECT_GT(n, 0);
    auto welcome = DecodeRelayMessage(std::span(buffer).first(n > 0 ? static_cast<size_t>(n) : 0));
    EXPECT_TRUE(welcome && welcome->kind == RelayKind::Welcome);
    return fd;
  }

  void Poll(int fd, uint32_t ip) {
    const std::vector<uint8_t> poll = Request(kCmdPoll);
    Send(fd, {.kind = RelayKind::SendUnicast, .ip = ip, .datagram = poll});
  }
  void Discover(int fd) {
    const std::vector<uint8_t> discovery = Request(kCmdDiscovery);
    Send(fd, {.kind = RelayKind::SendBroadcast, .datagram = discovery});
  }

  // True when the owner's own handling would see it.
  bool Arrives(const std::vector<uint8_t>& datagram, uint32_t from) {
    std::vector<uint8_t> copy = datagram;
    return !server_->Divert(SocketKind::Management, copy, SourceAddress{from, 64515});
  }

  // The datagrams handed to the client since last asked, each from `from`.
  std::vector<std::vector<uint8_t>> HandedTo(int fd, uint32_t from) {
    std::vector<std::vector<uint8_t>> out;
    std::array<uint8_t, kMaxRelayMessage> buffer;
    for (int n = 0; n < 1024; ++n) {
      const ssize_t got = recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
      if (got <= 0) break;
      auto m = DecodeRelayMessage(std::span(buffer).first(static_cast<size_t>(got)));
      EXPECT_TRUE(m && m->kind == RelayKind::Management && m->ip == from);
      if (m) out.emplace_back(m->datagram.begin(), m->datagram.end());
    }
    return out;
  }

  fs::path root_;
  OwnerPlace place_;
  ManualClock clock_;
  SocketSet set_{CurrentSettings()};
  std::unique_ptr<RelayServer> server_;
  std::vector<int> clients_;
};

using Datagrams = std::vector<std::vector<uint8_t>>;

TEST_F(RelayServerTest, APollAnswerReachesEachClientThatPolledAndTheOwnerOnlyIfItPolledToo) {
  const int a = Connect(), b = Connect(), c = Connect();
  Poll(a, kSwitchA);
  Poll(b, kSwitchA);
  Poll(c, kSwitchB);
  const std::vector<uint8_t> alive = Answer(6, 0x4242);
  // The relay's polls for a and b are not the owner's.
  EXPECT_FALSE(Arrives(alive, kSwitchA));
  EXPECT_EQ(HandedTo(a, kSwitchA), Datagrams{alive});
  EXPECT_EQ(HandedTo(b, kSwitchA), Datagrams{alive});
  EXPECT_EQ(HandedTo(c, kSwitchA), Datagrams{});
  // The owner's own poll of it, through the set on this thread.
  ASSERT_EQ(set_.SendUnicast(kSwitchA, Request(kCmdPoll)), 0);
  EXPECT_TRUE(Arrives(alive, kSwitchA));
  EXPECT_EQ(HandedTo(a, kSwitchA), Datagrams{alive});
  EXPECT_EQ(HandedTo(b, kSwitchA), Datagrams{alive});
  // What no one asked is the owner's alone.
  EXPECT_TRUE(Arrives(alive, kStranger));
  EXPECT_EQ(HandedTo(a, kStranger), Datagrams{});
  EXPECT_EQ(HandedTo(c, kStranger), Datagrams{});
}

TEST_F(RelayServerTest, AClientsDiscoveryTakesEveryAnswerUntilTheOwnerDiscoversToo) {
  const int a = Connect();
  Discover(a);
  const std::vector<uint8_t> found = Answer(kReplyDiscovery, 0);
  EXPECT_FALSE(Arrives(found, kStranger));
  EXPECT_EQ(HandedTo(a, kStranger), Datagrams{found});
  set_.SendBroadcast(Request(kCmdDiscovery));
  EXPECT_TRUE(Arrives(found, kStranger));
  EXPECT_EQ(HandedTo(a, kStranger), Datagrams{found});
  // The owner's discovery is answered within its lifetime; later the answers
  // are the client's, and past the lifetime of its route the owner's alone.
  clock_.now += kOwnerRouteLifetime;
  EXPECT_FALSE(Arrives(found, kStranger));
  EXPECT_EQ(HandedTo(a, kStranger), Datagrams{found});
  clock_.now += kRouteLifetime - kOwnerRouteLifetime;
  EXPECT_TRUE(Arrives(found, kStranger));
  EXPECT_EQ(HandedTo(a, kStranger), Datagrams{});
}

TEST_F(RelayServerTest, TheOwnersSendsOnAnotherThreadAreItsOwnWhileTheLoopRelays) {
  const int a = Connect();
  const std::vector<uint8_t> alive = Answer(6, 0);
  // A poll worker of the owner's, and a thread receiving, beside the loop's
  // relaying of the client's polls.
  std::thread worker([&] {
    for (int i = 0; i < 200; ++i)
      set_.SendUnicast(kSwitchB + static_cast<uint32_t>(i % 4), Request(kCmdPoll));
  });
  std::thread receiver([&] {
    for (int i = 0; i < 200; ++i) Arrives(alive, kSwitchA);
  });
  for (int i = 0; i < 200; ++i) Poll(a, kSwitchA);
  worker.join();
  receiver.join();
  HandedTo(a, kSwitchA);
  // None of the loop's sends for the client went down as the owner's, and all
  // of the worker's did.
  EXPECT_FALSE(Arrives(alive, kSwitchA));
  EXPECT_EQ(HandedTo(a, kSwitchA), Datagrams{alive});
  Poll(a, kSwitchB + 3);
  EXPECT_TRUE(Arrives(alive, kSwitchB + 3));
}

TEST_F(RelayServerTest, AnEchoIsAnsweredInTurnWithTheClientsRequests) {
  const int fd = Connect();
  Poll(fd, kSwitchA);
  Send(fd, {.kind = RelayKind::Echo, .token = 77});
  std::array<uint8_t, kMaxRelayMessage> buffer;
  const ssize_t n = recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
  ASSERT_GT(n, 0);
  auto echoed = DecodeRelayMessage(std::span(buffer).first(static_cast<size_t>(n)));
  ASSERT_TRUE(echoed);
  EXPECT_EQ(echoed->kind, RelayKind::Echoed);
  EXPECT_EQ(echoed->token, 77u);
  // Who holds the lock is written beside it, for a process that finds it silent.
  auto holder = ReadLockHolder(place_.lockPath);
  ASSERT_TRUE(holder);
  EXPECT_EQ(holder->pid, static_cast<uint32_t>(getpid()));
  EXPECT_EQ(holder->name, "quorix");
}

TEST_F(RelayServerTest, AClientsFloodLeavesInABurstAndThenAtItsPace) {
  const int fd = Connect();
  // Hosts off this PC's networks (a documentation range), 300 polls at once.
  constexpr uint32_t kFirst = 0xC6336401;  // 198.51.100.1
  for (uint32_t i = 0; i < 300; ++i) Poll(fd, kFirst + i);
  const std::vector<uint8_t> alive = Answer(2, 0);
  auto answered = [&](uint32_t host) {
    Arrives(alive, host);
    return HandedTo(fd, host) == Datagrams{alive};
  };
  EXPECT_TRUE(answered(kFirst));
  EXPECT_TRUE(answered(kFirst + 255));
  EXPECT_FALSE(answered(kFirst + 256)) << "the poll after the burst waits for its turn";
  clock_.now += std::chrono::milliseconds(50);  // room for 100 more
  Serve();
  EXPECT_TRUE(answered(kFirst + 256));
  EXPECT_TRUE(answered(kFirst + 299));
  EXPECT_FALSE(server_->HasPendingSends());
}

TEST_F(RelayServerTest, WithNoDescriptorFreeTheListenerRestsInsteadOfWakingTheLoopAgain) {
  const int listener = server_->Watches(false).front().fd;
  int waiting = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, place_.socketPath.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(connect(waiting, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  clients_.push_back(waiting);
  auto watched = [&] {
    for (const auto& w : server_->Watches(false))
      if (w.fd == listener) return true;
    return false;
  };
  // Every descriptor below the limit in use: accept finds none.
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
  const int lowestFree = dup(0);
  ASSERT_GE(lowestFree, 0);
  close(lowestFree);
  rlimit tight = before;
  tight.rlim_cur = static_cast<rlim_t>(lowestFree);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
  server_->OnReady(listener, true, false);
  const bool restsWhileShort = !watched();
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &before), 0);
  EXPECT_TRUE(restsWhileShort);
  EXPECT_EQ(server_->ClientCount(), 0u);
  clock_.now += kAcceptPause;
  EXPECT_TRUE(watched());
  server_->OnReady(listener, true, false);
  EXPECT_EQ(server_->ClientCount(), 1u);
}

}  // namespace
}  // namespace quorix
