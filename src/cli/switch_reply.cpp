/*
 * Reads a datagram with ReadManagementReply and, when that succeeds, marks its record as that of a
 * switch that has answered.
 */
#include "cli/switch_reply.h"

namespace quorix::cli {

std::optional<SwitchReply> ReadSwitchReply(std::span<const uint8_t> datagram,
                                           uint32_t sourceHostOrder, uint32_t protocolId) {
  std::optional<SwitchReply> reply = ReadManagementReply(datagram, sourceHostOrder, protocolId);
  if (!reply) return std::nullopt;
  DeviceRecord& r = reply->record;
  // As the window's tables keep an answering switch.
  r.signature = protocolId;
  r.answered = 1;
  r.notAliveLogged = -1;
  // Other major versions keep the lastCommand the reader left.
  if (r.versionMajor == 2) r.lastCommand = reply->command;
  return reply;
}

}  // namespace quorix::cli
