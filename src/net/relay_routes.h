// Which received datagrams answer whose requests: the owner's or its clients'.
//
// A switch numbers its discovery and poll answers itself (0, or a number of its
// own), so those requests leave as they are and their answers are known by kind
// and address: a fresh broadcast or multicast request (a discovery) is answered
// by every management datagram, a fresh unicast one to A (a poll, a unicast
// discovery) by every datagram from A. A client's change and upgrade requests
// leave with a sequence number of the relay's own, clear of the owner's counter;
// the switch echoes it, so the answer is that client's alone (from the switch
// asked, or naming the MAC asked for), with the client's number put back.
//
// A datagram goes to every client whose request it answers, each its own copy.
// The owner sees what no client's request claims, as before there were clients;
// of what a client's does claim, only what answers the owner's own fresh request
// too, so a command's poll or discovery never reaches the owner's handling of
// switches it did not ask. TFTP datagrams go to the client that last sent to
// their switch. A client's routes end kRouteLifetime after its last request;
// those of a client that left stay until then, so late answers to it reach no
// one. The owner's discoveries and polls end kOwnerRouteLifetime after them.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

#include "net/route_table.h"

namespace quorix {

using RelayClientId = uint32_t;

// A client's route: longer than any wait for an answer (a discovery's --wait
// as used, a switch's restart after an upgrade), so late answers to a command
// reach no one rather than the owner. A stale route costs only an entry.
inline constexpr RouteTime kRouteLifetime{60000};
// The owner's own discovery or poll, beside a client's: as long as the owner
// waits for its answers (the window 2 s at most, a command 3 s by default).
// Longer would hand it the answers to a command's discovery for as long after
// its own, and a command that changes a switch and discovers it again would
// change the window's lists. Its change and upgrade requests are known by
// their number and count for kRouteLifetime: a switch may be slow to answer
// those.
inline constexpr RouteTime kOwnerRouteLifetime{3000};
// The owner's next change requests take the numbers from its counter on: the
// relay keeps this many clear.
inline constexpr uint16_t kOwnerSequenceRoom = 256;
// The most routes of each kind; the least recently used go first.
inline constexpr size_t kMaxRoutes = 16384;

// Who sees a received management datagram.
struct RelayRecipients {
  std::vector<RelayClientId> clients;  // each once
  bool owner = true;                   // the owner's own handling
};

class RelayRoutes {
 public:
  // A client's management request about to go (destination 0: broadcast or
  // multicast). A change or upgrade request's sequence number is replaced in
  // place, and a request the same client sent before to the same place keeps
  // the number it had; a discovery or poll leaves as it is.
  void NoteRequest(RelayClientId client, std::span<uint8_t> datagram, uint32_t destination,
                   uint16_t ownerSequence, RouteTime now);
  // The owner's own management request about to go.
  void NoteOwnerRequest(std::span<const uint8_t> datagram, uint32_t destination, RouteTime now);
  // A received management datagram from source: who sees it. An answer to a
  // client's change request gets the client's number written back; every other
  // datagram is left as it came.
  RelayRecipients Claim(std::span<uint8_t> datagram, uint32_t source, RouteTime now);

  void NoteTftp(RelayClientId client, uint32_t switchAddress, RouteTime now);
  std::optional<RelayClientId> ClaimTftp(uint32_t source, RouteTime now);
  bool HasTftpRoutes(RouteTime now) const;

  // The client left: its TFTP routes end now.
  void Forget(RelayClientId client);

  // While no client has a route, every datagram is the owner's.
  size_t ClientRouteCount() const { return changes_.size() + asked_.size() + tftp_.size(); }

 private:
  using Mac = std::array<uint8_t, 6>;
  // client, its sequence number, the command, the destination, the target MAC.
  using RequestKey = std::tuple<RelayClientId, uint16_t, uint16_t, uint32_t, Mac>;
  struct ChangeRoute {
    RequestKey request{};
    uint32_t destination = 0;
    Mac targetMac{};
  };
  // sequence, destination, target MAC.
  using OwnerChangeKey = std::tuple<uint16_t, uint32_t, Mac>;
  struct Nothing {};

  void Expire(RouteTime now);
  uint16_t FreeSequence(uint16_t ownerSequence);
  bool OwnerAsked(uint16_t sequence, const Mac& sender, const Mac& target, uint32_t source,
                  RouteTime now) const;

  // Clients' change and upgrade requests by the relay's sequence number.
  RouteTable<uint16_t, ChangeRoute> changes_;
  std::map<RequestKey, uint16_t> byRequest_;
  // Clients' discoveries and polls by destination (0: broadcast or multicast).
  RouteTable<std::pair<uint32_t, RelayClientId>, Nothing> asked_;
  // The owner's discoveries and polls by destination, and its change and
  // upgrade requests.
  RouteTable<uint32_t, Nothing> ownerAsked_;
  RouteTable<OwnerChangeKey, Nothing> ownerChanges_;
  // Switch address: the client uploading to it.
  RouteTable<uint32_t, RelayClientId> tftp_;
  uint16_t next_ = 0x8000;
};

}  // namespace quorix
