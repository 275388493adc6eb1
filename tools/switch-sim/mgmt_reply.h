// The device side of the management protocol as a pure function: one request and a
// switch's state in, the reply bytes and the state change out. No sockets, no clock.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "sim_switch.h"

namespace quorix::sim {

enum class Delivery : uint8_t { kUnicast, kBroadcast, kMulticast };

struct RequestMeta {
  Delivery delivery = Delivery::kBroadcast;
  uint32_t srcIp = 0;  // host order
  uint16_t srcPort = 0;
  int64_t nowMs = 0;
};

struct MgmtOutcome {
  bool answer = false;
  std::vector<uint8_t> reply;
};

// Told to be silent (not counting a reboot after an upgrade).
bool Silenced(const SimSwitch& sw, int64_t nowMs);

// Whether the switch hears anything right now: not silenced, not rebooting, and the
// datagram not picked by its loss plan (which counts it).
bool Hears(SimSwitch& sw, int64_t nowMs);

// Answers one request addressed to this switch (unicast to its address, or broadcast
// or multicast). A change of address is left in sw.pendingIp for the caller to apply
// once the reply has gone (CommitPendingAddress).
MgmtOutcome HandleRequest(std::span<const uint8_t> request, uint32_t protocolId, SimSwitch& sw,
                          const RequestMeta& meta);

// Makes a pending address current; true when the address changed.
bool CommitPendingAddress(SimSwitch& sw);

// Builds a reply header and the switch's options; result goes in byte 15. `text`,
// when not null, is sent as option 30.
std::vector<uint8_t> BuildReply(const SimSwitch& sw, uint32_t protocolId, uint16_t command,
                                uint8_t result, uint16_t sequence, const std::string* text);

// After an upgrade: the switch is silent until silentUntilMs; then it may take its
// new address. True when the address changed.
bool FinishReboot(SimSwitch& sw, int64_t nowMs);

}  // namespace quorix::sim
