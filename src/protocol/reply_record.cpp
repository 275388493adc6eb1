/*
 * Turns a received datagram into a ManagementReply. The span overload copies the bytes into a
 * zeroed buffer and calls the array overload, which decodes the header and filters it through
 * RecordFromReplyHeader. Only version major 2 goes on to the error text and the options, which are
 * read into the record that the header has filled.
 */
#include "protocol/reply_record.h"

#include <cstring>

#include "protocol/bytes.h"
#include "protocol/option_parser.h"
#include "protocol/result_message.h"
#include "protocol/settable_presets.h"
#include "protocol/text_codec.h"

namespace quorix {

std::optional<DeviceRecord> RecordFromReplyHeader(const MgmtHeader& h, uint32_t sourceHostOrder,
                                                  uint32_t protocolId) {
  if (h.protocolId != protocolId || h.versionMinor != 1) return std::nullopt;
  DeviceRecord r{};
  // These two values mean not reported; BuildSetOptions leaves out the IP mode and the group
  // interval while they stand.
  r.ipMode = kIpNotReported;
  r.groupInterval = -1;
  CopyField(r.macText, MacToText(std::span<const uint8_t, 6>(h.targetMac)));
  r.versionMajor = h.versionMajor;
  r.versionRevision = h.versionRevision;
  // Reads r.versionRevision, so it must come after the assignment above.
  PresetSettableOptions(r);
  r.versionMinor = h.versionMinor;
  CopyField(r.ipText, DottedText(sourceHostOrder));
  r.ipAddress = sourceHostOrder;
  // Loader-mode answers; older majors are recorded from their header alone.
  if (h.versionMajor == 2 && (h.command == kReplyLoader || h.command == kReplySetLoader)) {
    r.loaderMode = kLoaderMode;
  }
  return r;
}

std::optional<ManagementReply> ReadManagementReply(const std::array<uint8_t, kDatagramSize>& buffer,
                                                   size_t length, uint32_t sourceHostOrder,
                                                   uint32_t protocolId) {
  // The span below must not reach past the buffer.
  if (length > kDatagramSize) length = kDatagramSize;
  const std::span<const uint8_t> bytes(buffer.data(), length);
  // Decodes from the whole buffer, not from length bytes, so the zeroes past the end stand in for
  // header fields that a short datagram lacks.
  const MgmtHeader h = DecodeHeader(buffer);
  std::optional<DeviceRecord> read = RecordFromReplyHeader(h, sourceHostOrder, protocolId);
  if (!read) return std::nullopt;
  ManagementReply reply;
  reply.record = *read;
  reply.command = h.command;
  reply.result = static_cast<uint8_t>(h.result);
  reply.sequence = h.sequence;
  if (h.versionMajor != 2) return reply;
  if (reply.result != 0) {
    // Code 255 takes its text from the datagram itself, other codes from the fixed table.
    reply.errorText =
        reply.result == 255 ? ParseDeviceMessage(bytes, length) : ResultMessage(reply.result);
  }
  ParseOptions(bytes, length, reply.record);
  return reply;
}

std::optional<ManagementReply> ReadManagementReply(std::span<const uint8_t> datagram,
                                                   uint32_t sourceHostOrder, uint32_t protocolId) {
  std::array<uint8_t, kDatagramSize> buffer{};
  const size_t length = datagram.size() < buffer.size() ? datagram.size() : buffer.size();
  // An empty span may hold a null pointer, which memcpy must not get even for zero bytes.
  if (length > 0) std::memcpy(buffer.data(), datagram.data(), length);
  return ReadManagementReply(buffer, length, sourceHostOrder, protocolId);
}

}  // namespace quorix
