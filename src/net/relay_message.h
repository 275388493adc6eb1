// The messages between the owner of the switch ports and its clients, one per
// packet of a UNIX sequenced-packet socket (so a message never arrives in
// pieces). Each starts with its kind; numbers are big-endian:
//
//   client -> owner
//     1 hello       pid u32, name length u8, name     a command that relays
//     2 unicast     IPv4 u32, datagram                 management, to a switch
//     3 broadcast   datagram                           management, every interface
//     4 multicast   datagram                           management, the group
//     5 tftp        IPv4 u32, port u16, mask u32, datagram
//     6 raise       pid u32, name length u8, name     a second window
//     7 echo        token u32                          is the owner still there?
//   owner -> client
//     0x81 welcome  pid u32, face u8, name length u8, name   answers hello and raise
//     0x82 mgmt     source IPv4 u32, source port u16, datagram
//     0x83 tftp     source IPv4 u32, source port u16, datagram
//     0x84 echoed   token u32                          answers echo
//     0x85 refused  pid u32, clients u16, name length u8, name   answers hello
//                   when the owner serves as many clients as it can
//
// A datagram is at most kDatagramSize bytes and a name at most kMaxOwnerName.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quorix {

inline constexpr size_t kMaxOwnerName = 64;
// Room for the longest message: the TFTP send's 15 bytes before a full datagram.
inline constexpr size_t kMaxRelayMessage = 1536;

enum class RelayKind : uint8_t {
  Hello = 1,
  SendUnicast = 2,
  SendBroadcast = 3,
  SendMulticast = 4,
  SendTftp = 5,
  Raise = 6,
  Echo = 7,
  Welcome = 0x81,
  Management = 0x82,
  Tftp = 0x83,
  Echoed = 0x84,
  Refused = 0x85,
};

// What the owner is, for a window that finds one already running.
enum class OwnerFace : uint8_t { Window = 1, Command = 2 };

struct RelayMessage {
  RelayKind kind = RelayKind::Hello;
  uint32_t ip = 0;  // host order: the destination, or the datagram's source
  uint16_t port = 0;
  uint32_t mask = 0;  // host order
  uint32_t pid = 0;
  uint16_t clients = 0;  // refused: how many the owner serves
  uint32_t token = 0;    // echo, echoed
  OwnerFace face = OwnerFace::Window;
  std::string name;
  std::span<const uint8_t> datagram;  // into the encoded bytes when decoded
};

// The message's bytes; empty when a field is over its bound.
std::vector<uint8_t> EncodeRelayMessage(const RelayMessage& message);
// Nothing for an unknown kind, a short message, trailing bytes where none may
// follow, or a field over its bound.
std::optional<RelayMessage> DecodeRelayMessage(std::span<const uint8_t> bytes);

}  // namespace quorix
