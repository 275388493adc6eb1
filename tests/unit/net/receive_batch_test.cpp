// SocketSet::ReceiveBatch on a socket of 127.0.0.1: a burst read 64 datagrams a
// call, every datagram offered to the diversion, the rest left for the caller
// as Receive leaves one.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "net/socket_set.h"
#include "settings/settings.h"

namespace quorix {
namespace {

int BoundLoopback(sockaddr_in& at) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  const int room = 1 << 20;  // the whole burst waits unread
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
  at = {};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof at;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&at), &size) != 0)
    return -1;
  return fd;
}

// Takes every datagram whose first byte is a multiple of 3, and says what it saw.
struct EveryThird : ReceiveDiversion {
  bool Divert(SocketKind kind, std::span<uint8_t> datagram, const SourceAddress& from) override {
    EXPECT_EQ(kind, SocketKind::Management);
    seen.push_back(datagram.empty() ? -1 : datagram[0]);
    lastPort = from.port;
    return !datagram.empty() && datagram[0] % 3 == 0;
  }
  std::vector<int> seen;
  uint16_t lastPort = 0;
};

TEST(ReceiveBatch, ABurstIsReadInBatchesPastTheDiversionWithWholeZeroedBuffers) {
  sockaddr_in to{}, from{};
  const int receiver = BoundLoopback(to);
  const int sender = BoundLoopback(from);
  ASSERT_GE(receiver, 0);
  ASSERT_GE(sender, 0);
  constexpr int kSent = 99;
  for (int i = 0; i < kSent; ++i) {
    // Datagram i: i + 1 bytes of value i; the last is longer than a buffer.
    std::vector<uint8_t> d(i == kSent - 1 ? kDatagramSize + 300 : static_cast<size_t>(i + 1),
                           static_cast<uint8_t>(i));
    ASSERT_EQ(sendto(sender, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
              static_cast<ssize_t>(d.size()));
  }
  Settings settings;
  SocketSet set{settings};
  EveryThird diversion;
  set.SetDiversion(&diversion);
  auto batch = std::make_unique<ReceiveBatchBuffers>();
  for (auto& d : batch->data) d.fill(0xEE);  // what a previous burst left

  std::vector<int> got;
  std::vector<int> perCall;
  for (int call = 0; call < 10; ++call) {
    const int n = set.ReceiveBatch(receiver, *batch);
    if (n < 0) {
      EXPECT_EQ(errno, EAGAIN);
      break;
    }
    perCall.push_back(n);
    for (size_t k = 0; k < batch->count; ++k) {
      const int value = batch->data[k][0];
      const size_t length = value == kSent - 1 ? kDatagramSize : static_cast<size_t>(value + 1);
      EXPECT_EQ(batch->length[k], length) << value;
      EXPECT_EQ(batch->source[k].ipHostOrder, INADDR_LOOPBACK);
      EXPECT_EQ(batch->source[k].port, ntohs(from.sin_port));
      for (size_t b = 0; b < kDatagramSize; ++b) {
        ASSERT_EQ(batch->data[k][b], b < length ? value : 0) << value << " byte " << b;
      }
      got.push_back(value);
    }
  }
  EXPECT_EQ(perCall, (std::vector<int>{64, 35}));
  std::vector<int> all, kept;
  for (int i = 0; i < kSent; ++i) {
    all.push_back(i);
    if (i % 3 != 0) kept.push_back(i);
  }
  EXPECT_EQ(diversion.seen, all);
  EXPECT_EQ(diversion.lastPort, ntohs(from.sin_port));
  EXPECT_EQ(got, kept);
  close(receiver);
  close(sender);
}

}  // namespace
}  // namespace quorix
