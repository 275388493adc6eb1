/*
 * Keeps the table that leads a switch's answer back to the client that asked. NoteRequest swaps a
 * request's sequence number for a free one and files the route under it; Claim looks an answer up
 * by that number and restores the client's own. bySequence_ and byRequest_ describe the same
 * routes from two sides and must change together. TFTP routes go by the switch's address alone.
 * Nothing here takes a lock, so the caller must serialize the calls.
 */
#include "net/relay_routes.h"

#include <algorithm>

#include "protocol/bytes.h"
#include "protocol/header.h"

namespace quorix {

namespace {

constexpr size_t kTargetMacOffset = 4;
constexpr size_t kSenderMacOffset = 20;
constexpr size_t kSequenceOffset = 26;

std::array<uint8_t, 6> MacAt(std::span<const uint8_t> datagram, size_t offset) {
  std::array<uint8_t, 6> mac{};
  ByteReader r(datagram);
  r.seek(offset);
  r.bytes(mac);
  return mac;
}

// Strictly less: a route last used at 0 is fresh at 59999 and stale at 60000.
bool Fresh(RouteTime lastUsed, RouteTime now) {
  return now - lastUsed < kRouteLifetime;
}

}  // namespace

void RelayRoutes::Erase(std::map<uint16_t, Route>::iterator it) {
  const Route& r = it->second;
  // The index entry goes first, because r refers into the node that the next erase destroys.
  byRequest_.erase(RequestKey{r.client, r.clientSequence, r.command, r.destination, r.targetMac});
  bySequence_.erase(it);
}

// Runs before a route is added, so there is room for one more: a full table is swept at once, even
// within the second.
void RelayRoutes::Expire(RouteTime now) {
  // A sweep a second is plenty: a stale route only holds a number.
  if (now - lastExpiry_ < RouteTime(1000) && bySequence_.size() < kMaxRoutes) return;
  lastExpiry_ = now;
  for (auto it = bySequence_.begin(); it != bySequence_.end();) {
    auto next = std::next(it);
    if (!Fresh(it->second.lastUsed, now)) Erase(it);
    it = next;
  }
  for (auto it = tftp_.begin(); it != tftp_.end();) {
    it = Fresh(it->second.lastUsed, now) ? std::next(it) : tftp_.erase(it);
  }
  // Still full: the least recently used go.
  while (bySequence_.size() >= kMaxRoutes) {
    auto oldest = std::min_element(
        bySequence_.begin(), bySequence_.end(),
        [](const auto& a, const auto& b) { return a.second.lastUsed < b.second.lastUsed; });
    Erase(oldest);
  }
}

uint16_t RelayRoutes::FreeSequence(uint16_t ownerSequence) {
  // At most kMaxRoutes numbers are taken and kOwnerSequenceRoom kept clear, so
  // one pass over the 65536 finds a free one.
  for (int tries = 0; tries < 65536; ++tries) {
    const uint16_t candidate = next_++;
    // The unsigned distance lets the kept range wrap: with the owner at 0xFFF0, candidate 0x0010
    // is 0x20 ahead and is skipped.
    const uint16_t ahead = static_cast<uint16_t>(candidate - ownerSequence);
    if (candidate == 0 || ahead < kOwnerSequenceRoom) continue;
    if (bySequence_.count(candidate) == 0) return candidate;
  }
  return next_;
}

void RelayRoutes::NoteRequest(RelayClientId client, std::span<uint8_t> datagram,
                              uint32_t destination, uint16_t ownerSequence, RouteTime now) {
  if (datagram.size() < kHeaderSize) return;
  Expire(now);
  const MgmtHeader h = DecodeHeader(datagram);
  Route route;
  route.client = client;
  route.clientSequence = h.sequence;
  route.command = h.command;
  route.destination = destination;
  std::copy(std::begin(h.targetMac), std::end(h.targetMac), route.targetMac.begin());
  route.lastUsed = now;
  const RequestKey key{client, h.sequence, h.command, destination, route.targetMac};
  uint16_t sequence;
  if (auto known = byRequest_.find(key); known != byRequest_.end()) {
    // A repeated request keeps its number, so an answer to the first sending still finds the
    // route.
    sequence = known->second;
    bySequence_[sequence].lastUsed = now;
  } else {
    sequence = FreeSequence(ownerSequence);
    bySequence_[sequence] = route;
    byRequest_[key] = sequence;
  }
  ByteWriter(datagram).patch_be16(kSequenceOffset, sequence);
}

std::optional<RelayClientId> RelayRoutes::Claim(std::span<uint8_t> datagram, uint32_t source,
                                                RouteTime now) {
  if (datagram.size() < kHeaderSize) return std::nullopt;
  const uint16_t sequence = DecodeHeader(datagram).sequence;
  auto it = bySequence_.find(sequence);
  if (it == bySequence_.end()) return std::nullopt;
  const Route& r = it->second;
  if (!Fresh(r.lastUsed, now)) {
    Erase(it);
    return std::nullopt;
  }
  // Destination 0 accepts any source. For a single switch, an answer from another address passes
  // only if the request named a MAC and the datagram carries it as sender or target.
  if (r.destination != 0 && r.destination != source) {
    constexpr std::array<uint8_t, 6> kNoMac{};
    const bool macNamed = r.targetMac != kNoMac;
    if (!macNamed || (MacAt(datagram, kSenderMacOffset) != r.targetMac &&
                      MacAt(datagram, kTargetMacOffset) != r.targetMac)) {
      return std::nullopt;
    }
  }
  // The route stays, so further answers to the same request are claimed too; only requests renew
  // it.
  ByteWriter(datagram).patch_be16(kSequenceOffset, r.clientSequence);
  return r.client;
}

void RelayRoutes::NoteTftp(RelayClientId client, uint32_t switchAddress, RouteTime now) {
  Expire(now);
  tftp_[switchAddress] = {client, now};
}

std::optional<RelayClientId> RelayRoutes::ClaimTftp(uint32_t source, RouteTime now) {
  auto it = tftp_.find(source);
  if (it == tftp_.end()) return std::nullopt;
  if (!Fresh(it->second.lastUsed, now)) {
    tftp_.erase(it);
    return std::nullopt;
  }
  return it->second.client;
}

bool RelayRoutes::HasTftpRoutes(RouteTime now) const {
  // Stale routes may still be in the map until the next sweep, so their age is tested, not just
  // whether the map is empty.
  for (const auto& [address, route] : tftp_) {
    if (Fresh(route.lastUsed, now)) return true;
  }
  return false;
}

void RelayRoutes::Forget(RelayClientId client) {
  for (auto it = tftp_.begin(); it != tftp_.end();) {
    it = it->second.client == client ? tftp_.erase(it) : std::next(it);
  }
}

}  // namespace quorix
