#include "protocol/header.h"

#include <algorithm>
#include <array>

#include "protocol/bytes.h"
#include "protocol/mgmt.h"

namespace quorix {

size_t EncodeHeader(const MgmtHeader& h, std::span<uint8_t> out) {
  if (out.size() < kHeaderSize) return 0;
  ByteWriter w(out.first(kHeaderSize));
  w.be16(h.versionMajor);
  w.be16(h.versionMinor);
  w.bytes(h.targetMac);
  w.be16(h.versionRevision);
  w.be16(h.command);
  w.be16(h.result);
  w.be32(h.protocolId);
  w.bytes(h.senderMac);
  w.be16(h.sequence);
  // Bytes 28-39; the fields before them add up to 28.
  w.zeros(12);
  return w.ok() ? kHeaderSize : 0;
}

MgmtHeader DecodeHeader(std::span<const uint8_t> data) {
  // A short datagram reads as if the rest of the header were zero.
  std::array<uint8_t, kHeaderSize> raw{};
  // Copying into a zeroed full-size buffer keeps every read below in bounds, so callers cannot
  // tell missing bytes from zeros.
  std::copy_n(data.begin(), std::min(data.size(), raw.size()), raw.begin());
  ByteReader r(raw);
  MgmtHeader h;
  h.versionMajor = r.be16();
  h.versionMinor = r.be16();
  r.bytes(h.targetMac);
  h.versionRevision = r.be16();
  h.command = r.be16();
  r.u8();  // byte 14 is not part of the result code
  h.result = r.u8();
  h.protocolId = r.be32();
  r.bytes(h.senderMac);
  h.sequence = r.be16();
  return h;
}

void WriteSenderMac(std::span<uint8_t> datagram, std::span<const uint8_t, 6> mac) {
  for (size_t i = 0; i < mac.size() && kSenderMacOffset + i < datagram.size(); ++i) {
    datagram[kSenderMacOffset + i] = mac[i];
  }
}

void WriteSequence(std::span<uint8_t> datagram, uint16_t sequence) {
  ByteWriter(datagram).patch_be16(kSequenceOffset, sequence);
}

size_t BuildHeader(std::span<uint8_t> out, uint16_t command, uint32_t protocolId) {
  MgmtHeader h;
  h.versionMajor = 2;
  h.command = command;
  h.protocolId = protocolId;
  return EncodeHeader(h, out);
}

}  // namespace quorix
