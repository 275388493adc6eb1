#include "net/relay_message.h"

#include <gtest/gtest.h>

#include <vector>

namespace quorix {
namespace {

std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<uint8_t> out;
  for (int v : values) out.push_back(static_cast<uint8_t>(v));
  return out;
}

TEST(RelayMessage, EachKindReadsBackAsWritten) {
  const std::vector<uint8_t> datagram = {0, 2, 0, 0, 1, 2, 3, 4, 5, 6};
  std::vector<RelayMessage> cases(10);
  cases[0] = {.kind = RelayKind::Hello, .pid = 4242, .name = "quorix-cli poll"};
  cases[1] = {.kind = RelayKind::Raise, .pid = 7, .name = "quorix"};
  cases[2] = {.kind = RelayKind::Welcome, .pid = 99, .face = OwnerFace::Command, .name = "x"};
  cases[3] = {.kind = RelayKind::SendUnicast, .ip = 0x0A4D0101, .datagram = datagram};
  cases[4] = {.kind = RelayKind::SendBroadcast, .datagram = datagram};
  cases[5] = {.kind = RelayKind::SendTftp,
              .ip = 0x0A4D0102,
              .port = 69,
              .mask = 0xFFFF0000,
              .datagram = datagram};
  cases[6] = {.kind = RelayKind::Management, .ip = 0x0A4D0103, .port = 64515, .datagram = datagram};
  cases[7] = {.kind = RelayKind::Refused, .pid = 12, .clients = 128, .name = "quorix-cli serve"};
  cases[8] = {.kind = RelayKind::Echo, .token = 0xDEADBEEF};
  cases[9] = {.kind = RelayKind::Echoed, .token = 3};
  for (const RelayMessage& m : cases) {
    std::vector<uint8_t> bytes = EncodeRelayMessage(m);
    ASSERT_FALSE(bytes.empty()) << int(m.kind);
    auto back = DecodeRelayMessage(bytes);
    ASSERT_TRUE(back) << int(m.kind);
    EXPECT_EQ(back->kind, m.kind);
    EXPECT_EQ(back->ip, m.ip);
    EXPECT_EQ(back->port, m.port);
    EXPECT_EQ(back->mask, m.mask);
    EXPECT_EQ(back->pid, m.pid);
    EXPECT_EQ(back->clients, m.clients);
    EXPECT_EQ(back->token, m.token);
    EXPECT_EQ(back->name, m.name);
    EXPECT_EQ(back->face, m.face);
    EXPECT_EQ(std::vector<uint8_t>(back->datagram.begin(), back->datagram.end()),
              std::vector<uint8_t>(m.datagram.begin(), m.datagram.end()));
  }
}

TEST(RelayMessage, TheWireLayoutIsBigEndianKindFirst) {
  const std::vector<uint8_t> datagram = {0xAA};
  RelayMessage m{.kind = RelayKind::SendTftp,
                 .ip = 0x0A4D0102,
                 .port = 69,
                 .mask = 0xFFFF0000,
                 .datagram = datagram};
  EXPECT_EQ(EncodeRelayMessage(m),
            Bytes({5, 0x0A, 0x4D, 0x01, 0x02, 0, 69, 0xFF, 0xFF, 0, 0, 0xAA}));
  RelayMessage w{
      .kind = RelayKind::Welcome, .pid = 0x01020304, .face = OwnerFace::Window, .name = "qx"};
  EXPECT_EQ(EncodeRelayMessage(w), Bytes({0x81, 1, 2, 3, 4, 1, 2, 'q', 'x'}));
  RelayMessage r{.kind = RelayKind::Refused, .pid = 5, .clients = 0x0102, .name = "q"};
  EXPECT_EQ(EncodeRelayMessage(r), Bytes({0x85, 0, 0, 0, 5, 1, 2, 1, 'q'}));
  EXPECT_EQ(EncodeRelayMessage({.kind = RelayKind::Echo, .token = 0x01020304}),
            Bytes({7, 1, 2, 3, 4}));
}

TEST(RelayMessage, MalformedOrOversizedMessagesAreRefused) {
  const std::vector<std::vector<uint8_t>> bad = {
      {},                                         // nothing
      Bytes({0}),                                 // no such kind
      Bytes({8}),                                 // no such kind
      Bytes({7, 0, 0, 1}),                        // echo: the token cut short
      Bytes({0x84, 0, 0, 0, 1, 0}),               // echoed: bytes after the token
      Bytes({0x80}),                              // no such kind
      Bytes({0x86, 0, 0, 0, 0, 0, 0}),            // no such kind
      Bytes({1, 0, 0, 1}),                        // hello: the pid cut short
      Bytes({1, 0, 0, 0, 1, 3, 'a', 'b'}),        // hello: the name cut short
      Bytes({6, 0, 0, 0, 1, 0, 'z'}),             // raise: bytes after the name
      Bytes({0x81, 0, 0, 0, 1, 9, 0}),            // welcome: no such face
      Bytes({0x85, 0, 0, 0, 1, 0}),               // refused: the count cut short
      Bytes({2, 10, 77}),                         // unicast: the address cut short
      Bytes({5, 10, 77, 1, 2, 0, 69, 255, 255}),  // tftp: the mask cut short
  };
  for (size_t i = 0; i < bad.size(); ++i) EXPECT_FALSE(DecodeRelayMessage(bad[i])) << i;
  // An empty datagram is still a message (the owner drops it as no request).
  EXPECT_TRUE(DecodeRelayMessage(Bytes({3})));
  // A name over its bound, announced or given.
  std::vector<uint8_t> longName = Bytes({1, 0, 0, 0, 1, 65});
  longName.resize(longName.size() + 65, 'n');
  EXPECT_FALSE(DecodeRelayMessage(longName));
  EXPECT_TRUE(EncodeRelayMessage({.kind = RelayKind::Hello, .name = std::string(65, 'n')}).empty());
  // A datagram over 1500 bytes, read or written.
  std::vector<uint8_t> big(1502, 0);
  big[0] = 3;
  EXPECT_FALSE(DecodeRelayMessage(big));
  std::vector<uint8_t> datagram(1501, 0);
  EXPECT_TRUE(EncodeRelayMessage({.kind = RelayKind::SendBroadcast, .datagram = datagram}).empty());
  datagram.resize(1500);
  EXPECT_FALSE(EncodeRelayMessage({.kind = RelayKind::SendTftp, .datagram = datagram}).empty());
}

}  // namespace
}  // namespace quorix
