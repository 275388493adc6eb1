// One simulated switch: what it was configured with and what it is now. Times are
// milliseconds on the simulator's monotonic clock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "loss.h"

namespace quorix::sim {

// How a switch sends its management replies.
enum class ReplyRoute : uint8_t {
  kAuto,       // to the requester; by broadcast when the requester is outside its subnet
  kUnicast,    // always to the requester
  kBroadcast,  // always to 255.255.255.255 at the requester's port
  kMulticast,  // always to the group at the requester's port
};

// What a switch does to a TFTP upload, besides losing packets.
struct TftpFaults {
  std::vector<uint32_t> dropDataBlocks;  // DATA blocks ignored (the WRQ is block 0)
  std::vector<uint32_t> dropAckBlocks;   // ACKs not sent
  LossPlan loss;                         // both directions
  int64_t silentAfterBlock = -1;         // no answer once this block is acknowledged
  int64_t errorAtBlock = -1;             // ERROR instead of this block's ACK (0: the WRQ)
  uint16_t errorCode = 0;
  std::string errorText = "Disk full";
};

struct SimSwitch {
  // Identity and settings (the settings change through change requests).
  uint8_t mac[6] = {};
  uint32_t ip = 0;  // host order
  uint32_t mask = 0xFFFFFF00u;
  uint32_t gateway = 0;
  uint16_t revision = 2;
  bool sendSettable = false;  // option 129 in replies
  uint32_t settable[4] = {};  // the bitmap sent in option 129
  uint16_t ipMode = 0;        // 0 Static, 1 DHCP, 2 Bootp; 3 leaves option 10 out
  std::string productName = "QS-2400 Managed Switch";
  std::string systemName = "switch";
  std::string location = "lab";
  int32_t groupInterval = 125;  // -1 leaves option 22 out
  std::string password = "admin";
  bool loader = false;
  uint32_t waitA = 0;  // option 27, seconds
  uint32_t waitB = 0;  // option 28, seconds
  bool sendWaits = true;

  // Behaviour.
  ReplyRoute route = ReplyRoute::kAuto;
  uint16_t pollReply = 2;
  int32_t answerSequence = -1;  // discovery and poll answers' number; -1 echoes the request's
  int forcedResult = -1;        // -1: answer truthfully
  bool forcedText = false;      // add option 30 to a forced result
  std::string forcedTextValue;
  std::vector<uint16_t> forcedFor = {3, 7, 10, 14};  // request codes the forced result answers
  bool silent = false;
  int64_t silentAfterMs = -1;      // silent from this time on
  LossPlan loss;                   // received management datagrams
  std::vector<uint32_t> dhcpPool;  // addresses a DHCP refresh hands out, in order
  size_t dhcpNext = 0;
  uint32_t ipAfterUpgrade = 0;  // 0 keeps the address
  TftpFaults tftp;

  // Runtime state.
  int ifindex = 0;             // interface holding ip; 0 unknown (answer every interface)
  bool upgradeArmed = false;   // trigger accepted, waiting for the write request
  int64_t silentUntilMs = -1;  // rebooting after an upgrade
  uint32_t pendingIp = 0;      // takes effect once its reply has gone
  // The last change request and its reply: the copies of one request that arrive by
  // broadcast and multicast (and once per requester interface) get the same answer.
  std::vector<uint8_t> lastRequest;
  std::vector<uint8_t> lastReply;
  int64_t lastRequestMs = 0;
};

// The settable-option bitmap the switch works by: option 129 when it sends one, else
// the presets that its revision implies.
void EffectiveSettable(const SimSwitch& sw, uint32_t out[4]);
bool Allows(const SimSwitch& sw, unsigned option);

}  // namespace quorix::sim
