// The switch's end of a firmware upload (RFC 1350 write, octet mode, 512-byte
// blocks), as a state machine fed one datagram at a time. The utility sends the
// write request and every DATA packet to port 69, so one receiver per switch takes
// them all there. The image stays in memory; the caller stores it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "sim_switch.h"

namespace quorix::sim {

inline constexpr uint16_t kTftpRrq = 1;
inline constexpr uint16_t kTftpWrq = 2;
inline constexpr uint16_t kTftpData = 3;
inline constexpr uint16_t kTftpAck = 4;
inline constexpr uint16_t kTftpError = 5;
inline constexpr size_t kTftpBlockSize = 512;

struct TftpSession {
  enum class State : uint8_t { kIdle, kReceiving, kDone, kFailed };
  State state = State::kIdle;
  std::string fileName;
  std::vector<uint8_t> image;
  uint16_t lastBlock = 0;  // last block written (0: the write request)
  bool silenced = false;   // went silent on purpose
};

struct TftpOutcome {
  std::vector<uint8_t> reply;  // empty: send nothing
  bool completed = false;      // the final block arrived just now
  bool dropped = false;        // lost on purpose (in or out)
};

// Feeds one datagram that arrived at the switch's port 69.
TftpOutcome HandleTftp(std::span<const uint8_t> datagram, SimSwitch& sw, TftpSession& session);

std::vector<uint8_t> TftpAckPacket(uint16_t block);
// RFC 1350: ERROR is opcode 5, error code, message, a zero byte.
std::vector<uint8_t> TftpErrorPacket(uint16_t code, std::string_view text);

// A file name safe to store under a folder: the last path part, other characters
// than letters, digits, '.', '-' and '_' replaced by '_'.
std::string SafeFileName(std::string_view name);

}  // namespace quorix::sim
