#include "cli/switch_reply.h"

#include <array>
#include <cstring>

#include "protocol/bytes.h"
#include "protocol/mgmt.h"
#include "protocol/printable_text.h"
#include "protocol/reply_record.h"

namespace quorix::cli {

std::optional<SwitchReply> ReadSwitchReply(std::span<const uint8_t> datagram,
                                           uint32_t sourceHostOrder, uint32_t protocolId) {
  // A zeroed copy: bytes past the end read as zero, as the window's reader has them.
  std::array<uint8_t, kDatagramSize> buffer{};
  const size_t length = datagram.size() < buffer.size() ? datagram.size() : buffer.size();
  if (length > 0) std::memcpy(buffer.data(), datagram.data(), length);
  const std::span<const uint8_t> bytes(buffer.data(), length);
  const MgmtHeader h = DecodeHeader(buffer);
  std::optional<DeviceRecord> read = RecordFromReplyHeader(h, sourceHostOrder, protocolId);
  if (!read) return std::nullopt;

  SwitchReply reply;
  DeviceRecord& r = reply.record;
  r = *read;
  r.signature = protocolId;
  r.answered = 1;
  r.notAliveLogged = -1;

  reply.command = h.command;
  reply.result = static_cast<uint8_t>(h.result);
  reply.sequence = h.sequence;
  if (h.versionMajor != 2) return reply;  // recorded from its header alone
  if (reply.result != 0) {
    reply.errorText =
        reply.result == 255 ? ParseDeviceMessage(bytes, length) : ResultMessage(reply.result);
  }
  ParseOptions(bytes, length, r);
  r.lastCommand = h.command;
  return reply;
}

}  // namespace quorix::cli
