#include "firmware/tftp_packets.h"

#include <algorithm>
#include <array>

#include "protocol/bytes.h"
#include "protocol/printable_text.h"

namespace quorix {

std::string_view FirmwareFileName(std::string_view path) {
  size_t cut = path.find_last_of("/\\");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

size_t BuildWriteRequest(std::string_view fileName, std::span<uint8_t> out) {
  ByteWriter w(out);
  bool ok = w.be16(kTftpWriteRequest) && w.text(fileName) && w.u8(0) && w.text("octet") && w.u8(0);
  return ok ? w.position() : 0;
}

size_t WriteDataHeader(uint16_t block, size_t dataLength, std::span<uint8_t> packet) {
  if (dataLength > kTftpBlockSize || packet.size() < 4 || packet.size() - 4 < dataLength) return 0;
  ByteWriter w(packet.first(4));
  return w.be16(kTftpData) && w.be16(block) ? 4 + dataLength : 0;
}

TftpPacket ParseTftpPacket(std::span<const uint8_t> datagram) {
  // Read as from a zeroed receive buffer: a short datagram's missing bytes are zero,
  // a long one is cut.
  std::array<uint8_t, kTftpBufferSize> buffer{};
  size_t n = datagram.size() < buffer.size() ? datagram.size() : buffer.size();
  std::copy_n(datagram.begin(), n, buffer.begin());
  ByteReader r(buffer);
  TftpPacket p;
  p.opcode = r.be16();
  p.block = r.be16();
  if (p.opcode == kTftpError) {
    while (r.remaining() > 0 && p.errorText.size() < kTftpErrorTextMax) {
      uint8_t c = r.u8();
      if (c == 0) break;
      // The text goes into the log and a box: no line breaks of the sender's.
      p.errorText.push_back(IsControlChar(static_cast<char>(c)) ? '?' : static_cast<char>(c));
    }
  }
  return p;
}

}  // namespace quorix
