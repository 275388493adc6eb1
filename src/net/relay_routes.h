// Which received datagrams answer a client's requests. A client's management
// request leaves with a sequence number of the relay's own in place of the
// client's (its bytes otherwise unchanged), chosen clear of the owner's own
// counter, so the switch's answer, which echoes it, tells whose it is: the
// client's number goes back in before the answer is handed over. For a request
// to one switch the answer must also come from it (its address, or the MAC the
// request names). TFTP datagrams go to the client that last sent to their
// switch. Everything else is the owner's. Routes end kRouteLifetime after their
// last request; those of a client that left stay until then, so late answers
// to it reach no one.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <tuple>

namespace quorix {

using RelayClientId = uint32_t;
using RouteTime = std::chrono::milliseconds;

inline constexpr RouteTime kRouteLifetime{60000};
// The owner's next change requests take the numbers from its counter on: the
// relay keeps this many clear.
inline constexpr uint16_t kOwnerSequenceRoom = 256;
inline constexpr size_t kMaxRoutes = 16384;

class RelayRoutes {
 public:
  // A client's management request about to go (destination 0: broadcast or
  // multicast). Its sequence number is replaced in place; a request the same
  // client sent before to the same place keeps the number it had.
  void NoteRequest(RelayClientId client, std::span<uint8_t> datagram, uint32_t destination,
                   uint16_t ownerSequence, RouteTime now);
  // A received management datagram: the client whose request it answers, with
  // the client's sequence number written back; nothing when it is the owner's.
  std::optional<RelayClientId> Claim(std::span<uint8_t> datagram, uint32_t source, RouteTime now);

  void NoteTftp(RelayClientId client, uint32_t switchAddress, RouteTime now);
  std::optional<RelayClientId> ClaimTftp(uint32_t source, RouteTime now);
  bool HasTftpRoutes(RouteTime now) const;

  // The client left: its TFTP routes end now.
  void Forget(RelayClientId client);

  size_t RouteCount() const { return bySequence_.size(); }

 private:
  using Mac = std::array<uint8_t, 6>;
  struct Route {
    RelayClientId client = 0;
    uint16_t clientSequence = 0;
    uint16_t command = 0;
    uint32_t destination = 0;
    Mac targetMac{};
    RouteTime lastUsed{0};
  };
  // client, its sequence number, the command, the destination, the target MAC.
  using RequestKey = std::tuple<RelayClientId, uint16_t, uint16_t, uint32_t, Mac>;
  struct TftpRoute {
    RelayClientId client = 0;
    RouteTime lastUsed{0};
  };

  void Expire(RouteTime now);
  void Erase(std::map<uint16_t, Route>::iterator it);
  uint16_t FreeSequence(uint16_t ownerSequence);

  std::map<uint16_t, Route> bySequence_;
  std::map<RequestKey, uint16_t> byRequest_;
  std::map<uint32_t, TftpRoute> tftp_;
  uint16_t next_ = 0x8000;
  RouteTime lastExpiry_{0};
};

}  // namespace quorix
