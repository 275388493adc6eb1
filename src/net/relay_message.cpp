/*
 * Packs one relay message into bytes and reads it back, with integers in big-endian order. The
 * kind comes first and decides which fields follow; EncodeRelayMessage and DecodeRelayMessage ask
 * the same predicates about it, and must handle the fields in the same order. Failure is an empty
 * vector from the one and nullopt from the other.
 */
#include "net/relay_message.h"

#include "protocol/bytes.h"
#include "protocol/header.h"

namespace quorix {

namespace {

bool HasPid(RelayKind k) {
  return k == RelayKind::Hello || k == RelayKind::Raise || k == RelayKind::Welcome ||
         k == RelayKind::Refused;
}
bool HasDatagram(RelayKind k) {
  return k == RelayKind::SendUnicast || k == RelayKind::SendBroadcast ||
         k == RelayKind::SendMulticast || k == RelayKind::SendTftp || k == RelayKind::Management ||
         k == RelayKind::Tftp;
}
bool HasIp(RelayKind k) {
  return k == RelayKind::SendUnicast || k == RelayKind::SendTftp || k == RelayKind::Management ||
         k == RelayKind::Tftp;
}
// SendTftp is left out: its port goes with the mask in a branch of its own, and would be written
// twice if it were listed here.
bool HasSourcePort(RelayKind k) {
  return k == RelayKind::Management || k == RelayKind::Tftp;
}
bool Known(uint8_t k) {
  return (k >= 1 && k <= 7) || (k >= 0x81 && k <= 0x85);
}

}  // namespace

std::vector<uint8_t> EncodeRelayMessage(const RelayMessage& m) {
  if (m.name.size() > kMaxOwnerName || m.datagram.size() > kDatagramSize) return {};
  std::vector<uint8_t> out(kMaxRelayMessage);
  ByteWriter w(out);
  w.u8(static_cast<uint8_t>(m.kind));
  if (HasPid(m.kind)) {
    w.be32(m.pid);
    if (m.kind == RelayKind::Welcome) w.u8(static_cast<uint8_t>(m.face));
    if (m.kind == RelayKind::Refused) w.be16(m.clients);
    w.u8(static_cast<uint8_t>(m.name.size()));
    w.text(m.name);
  }
  if (m.kind == RelayKind::Echo || m.kind == RelayKind::Echoed) w.be32(m.token);
  if (HasIp(m.kind)) w.be32(m.ip);
  if (m.kind == RelayKind::SendTftp) {
    w.be16(m.port);
    w.be32(m.mask);
  }
  if (HasSourcePort(m.kind)) w.be16(m.port);
  // No length is written for the datagram: it runs to the end of the message, so it has to come
  // last. In a SendTftp it follows 1 + 4 + 2 + 4 = 11 bytes.
  if (HasDatagram(m.kind)) w.bytes(m.datagram);
  if (!w.ok()) return {};
  out.resize(w.position());
  return out;
}

std::optional<RelayMessage> DecodeRelayMessage(std::span<const uint8_t> bytes) {
  // RelayConnection::Receive offers one byte more than this limit, so a longer message is refused
  // here instead of passing as a cut one.
  if (bytes.size() > kMaxRelayMessage) return std::nullopt;
  ByteReader r(bytes);
  const uint8_t kind = r.u8();
  if (!r.ok() || !Known(kind)) return std::nullopt;
  RelayMessage m;
  m.kind = static_cast<RelayKind>(kind);
  if (HasPid(m.kind)) {
    m.pid = r.be32();
    if (m.kind == RelayKind::Welcome) {
      const uint8_t face = r.u8();
      if (face != static_cast<uint8_t>(OwnerFace::Window) &&
          face != static_cast<uint8_t>(OwnerFace::Command)) {
        return std::nullopt;
      }
      m.face = static_cast<OwnerFace>(face);
    }
    if (m.kind == RelayKind::Refused) m.clients = r.be16();
    const uint8_t length = r.u8();
    if (length > kMaxOwnerName) return std::nullopt;
    std::span<const uint8_t> name = r.view(length);
    m.name.assign(name.begin(), name.end());
  }
  if (m.kind == RelayKind::Echo || m.kind == RelayKind::Echoed) m.token = r.be32();
  if (HasIp(m.kind)) m.ip = r.be32();
  if (m.kind == RelayKind::SendTftp) {
    m.port = r.be16();
    m.mask = r.be32();
  }
  if (HasSourcePort(m.kind)) m.port = r.be16();
  if (!r.ok()) return std::nullopt;
  if (HasDatagram(m.kind)) {
    if (r.remaining() > kDatagramSize) return std::nullopt;
    // A view into bytes, not a copy: the caller must keep that buffer for as long as it uses the
    // datagram. The name above is copied.
    m.datagram = r.view(r.remaining());
  } else if (r.remaining() != 0) {
    return std::nullopt;
  }
  return m;
}

}  // namespace quorix
