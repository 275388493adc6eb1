/*
 * Records requests as they leave and decides from those records who gets each datagram that comes
 * back. NoteRequest and NoteOwnerRequest have to run before the send they describe, since the
 * first may rewrite the datagram and Claim can match only what was recorded. Claim tries the
 * relay's own numbers in changes_ first, then gathers the clients whose discoveries or polls fit
 * the source. changes_ and byRequest_ mirror each other, number to request and back, so an entry
 * must leave both together. Nothing here locks, so the caller has to serialise the calls.
 */
#include "net/relay_routes.h"

#include <algorithm>

#include "protocol/header.h"

namespace quorix {

namespace {

// As the asked MAC it never matches in FromAsked; being the smallest value, it also lets
// OwnerAsked start its scan ahead of every key with the same sequence.
constexpr std::array<uint8_t, 6> kNoMac{};

bool Fresh(RouteTime lastUsed, RouteTime now) {
  return now - lastUsed < kRouteLifetime;
}

bool OwnersFresh(RouteTime lastUsed, RouteTime now) {
  return now - lastUsed < kOwnerRouteLifetime;
}

// The switch numbers these answers itself.
bool NumberedBySwitch(uint16_t command) {
  return command == kCmdDiscovery || command == kCmdPoll;
}

std::array<uint8_t, 6> ToMac(const uint8_t (&mac)[6]) {
  std::array<uint8_t, 6> out{};
  std::copy(std::begin(mac), std::end(mac), out.begin());
  return out;
}

// A unicast request's answer comes from the switch asked, or, when it moved
// (a change of address), names the MAC the request did.
bool FromAsked(uint32_t destination, const std::array<uint8_t, 6>& asked,
               const std::array<uint8_t, 6>& sender, const std::array<uint8_t, 6>& target,
               uint32_t source) {
  if (destination == 0 || destination == source) return true;
  return asked != kNoMac && (sender == asked || target == asked);
}

}  // namespace

void RelayRoutes::Expire(RouteTime now) {
  // Each table is kept below kMaxRoutes, so the route about to be made fits.
  auto fresh = [now](const auto& e) { return Fresh(e.lastUsed, now); };
  auto ownersFresh = [now](const auto& e) { return OwnersFresh(e.lastUsed, now); };
  auto none = [](const auto&) {};
  // Without this erase, a repeated request would find its old number in byRequest_ after that
  // number had been given to another request.
  changes_.Trim(kMaxRoutes - 1, fresh,
                [this](const auto& e) { byRequest_.erase(e.value.request); });
  asked_.Trim(kMaxRoutes - 1, fresh, none);
  ownerAsked_.Trim(kMaxRoutes - 1, ownersFresh, none);
  ownerChanges_.Trim(kMaxRoutes - 1, fresh, none);
  tftp_.Trim(kMaxRoutes - 1, fresh, none);
}

uint16_t RelayRoutes::FreeSequence(uint16_t ownerSequence) {
  // At most kMaxRoutes numbers are taken and kOwnerSequenceRoom kept clear, so
  // one pass over the 65536 finds a free one.
  for (int tries = 0; tries < 65536; ++tries) {
    const uint16_t candidate = next_++;
    // The distance wraps with the counter: with the owner at 65500, candidate 10 is 46 ahead and
    // skipped, while 300 is 336 ahead and allowed.
    const uint16_t ahead = static_cast<uint16_t>(candidate - ownerSequence);
    if (candidate == 0 || ahead < kOwnerSequenceRoom) continue;
    if (!changes_.Contains(candidate)) return candidate;
  }
  return next_;
}

void RelayRoutes::NoteRequest(RelayClientId client, std::span<uint8_t> datagram,
                              uint32_t destination, uint16_t ownerSequence, RouteTime now) {
  if (datagram.size() < kHeaderSize) return;
  Expire(now);
  const MgmtHeader h = DecodeHeader(datagram);
  if (NumberedBySwitch(h.command)) {
    asked_.Use({destination, client}, now);
    return;
  }
  const Mac target = ToMac(h.targetMac);
  // The key holds the client's own number, read before WriteSequence replaces it, so a repeat
  // finds the same entry.
  const RequestKey key{client, h.sequence, h.command, destination, target};
  uint16_t sequence;
  if (auto known = byRequest_.find(key); known != byRequest_.end()) {
    sequence = known->second;
  } else {
    sequence = FreeSequence(ownerSequence);
    byRequest_[key] = sequence;
  }
  changes_.Use(sequence, now) = ChangeRoute{key, destination, target};
  WriteSequence(datagram, sequence);
}

void RelayRoutes::NoteOwnerRequest(std::span<const uint8_t> datagram, uint32_t destination,
                                   RouteTime now) {
  if (datagram.size() < kHeaderSize) return;
  Expire(now);
  const MgmtHeader h = DecodeHeader(datagram);
  if (NumberedBySwitch(h.command)) {
    ownerAsked_.Use(destination, now);
  } else {
    ownerChanges_.Use({h.sequence, destination, ToMac(h.targetMac)}, now);
  }
}

bool RelayRoutes::OwnerAsked(uint16_t sequence, const Mac& sender, const Mac& target,
                             uint32_t source, RouteTime now) const {
  for (uint32_t destination : {source, uint32_t{0}}) {
    const auto* e = ownerAsked_.Find(destination);
    if (e && OwnersFresh(e->lastUsed, now)) return true;
  }
  bool answers = false;
  // Keys sort by sequence first, so the scan covers just this number's requests and stops at the
  // first match.
  ownerChanges_.ScanFrom({sequence, 0, kNoMac}, [&](const auto& e) {
    const auto& [s, destination, asked] = e.key;
    if (s != sequence) return false;
    answers = Fresh(e.lastUsed, now) && FromAsked(destination, asked, sender, target, source);
    return !answers;
  });
  return answers;
}

RelayRecipients RelayRoutes::Claim(std::span<uint8_t> datagram, uint32_t source, RouteTime now) {
  RelayRecipients out;
  if (datagram.size() < kHeaderSize) return out;
  Expire(now);
  const MgmtHeader h = DecodeHeader(datagram);
  const Mac sender = ToMac(h.senderMac);
  const Mac target = ToMac(h.targetMac);
  // A switch may choose a number that is also in this table, so address or MAC must fit too;
  // otherwise the datagram is tried against discoveries and polls below.
  if (const auto* change = changes_.Find(h.sequence);
      change && Fresh(change->lastUsed, now) &&
      FromAsked(change->value.destination, change->value.targetMac, sender, target, source)) {
    // The relay's number is no one else's: the answer is this client's alone.
    const RequestKey& request = change->value.request;
    // A request numbered 7 that left as 0x8000 comes back as 0x8000 and is handed on as 7.
    WriteSequence(datagram, std::get<1>(request));
    out.clients.push_back(std::get<0>(request));
    out.owner = false;
    return out;
  }
  for (uint32_t destination : {source, uint32_t{0}}) {
    asked_.ScanFrom({destination, 0}, [&](const auto& e) {
      if (e.key.first != destination) return false;
      const RelayClientId client = e.key.second;
      // A client that both polled this source and broadcast turns up in both passes but must get
      // one copy.
      if (Fresh(e.lastUsed, now) &&
          std::find(out.clients.begin(), out.clients.end(), client) == out.clients.end()) {
        out.clients.push_back(client);
      }
      return true;
    });
    if (source == 0) break;
  }
  if (!out.clients.empty()) out.owner = OwnerAsked(h.sequence, sender, target, source, now);
  return out;
}

void RelayRoutes::NoteTftp(RelayClientId client, uint32_t switchAddress, RouteTime now) {
  Expire(now);
  // A switch has one TFTP client at a time: a later sender takes over the route.
  tftp_.Use(switchAddress, now) = client;
}

std::optional<RelayClientId> RelayRoutes::ClaimTftp(uint32_t source, RouteTime now) {
  const auto* e = tftp_.Find(source);
  if (!e || !Fresh(e->lastUsed, now)) return std::nullopt;
  return e->value;
}

bool RelayRoutes::HasTftpRoutes(RouteTime now) const {
  // If the most recently used route is stale, so are the others.
  const auto* newest = tftp_.Newest();
  return newest && Fresh(newest->lastUsed, now);
}

void RelayRoutes::Forget(RelayClientId client) {
  tftp_.EraseIf([client](const auto& e) { return e.value == client; });
}

}  // namespace quorix
