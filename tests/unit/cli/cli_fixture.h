// Replies of a switch, a sender that records what the command line sends, and a
// firmware image in memory, for the command-line tests.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "firmware/firmware_file.h"
#include "net/transport.h"
#include "protocol/bytes.h"
#include "protocol/mgmt.h"
#include "settings/settings.h"
#include "support/recording_transport.h"

namespace quorix::cli::test {

inline constexpr uint32_t kProtocolId = 0x7A3E51C4;

// A reply datagram: header from the switch with mac, then text options.
inline std::vector<uint8_t> Reply(uint16_t command, const std::string& mac, uint8_t result = 0,
                                  uint16_t sequence = 0,
                                  std::vector<std::pair<uint16_t, std::string>> options = {}) {
  std::array<uint8_t, kDatagramSize> buf{};
  MgmtHeader h;
  h.versionMajor = 2;
  h.versionMinor = 1;
  h.versionRevision = 2;
  TextToBytes(mac, h.targetMac);
  h.command = command;
  h.result = result;
  h.protocolId = kProtocolId;
  h.sequence = sequence;
  size_t n = EncodeHeader(h, buf);
  for (auto& [type, text] : options) WriteTextOption(buf, n, type, text);
  return {buf.begin(), buf.begin() + n};
}

// The tests' recording transport, with the protocol identifier these replies carry.
class Recorder : public quorix::test::RecordingTransport {
 public:
  Recorder() { CurrentSettings().protocolId = kProtocolId; }
  // The TFTP packets sent to ip, in order.
  std::vector<quorix::test::Sent> Tftp(uint32_t ip) const {
    std::vector<quorix::test::Sent> out;
    for (const auto& s : Of(quorix::test::SendKind::Tftp))
      if (s.ip == ip) out.push_back(s);
    return out;
  }
};

inline std::vector<uint8_t> Ack(uint16_t block) {
  return {0, 4, uint8_t(block >> 8), uint8_t(block)};
}

// Reads blocks of an image held in memory.
inline FirmwareReader MemoryImage(const std::vector<uint8_t>& image) {
  return [image](const std::string&, uint64_t offset, std::span<uint8_t> out) {
    FirmwareBlockRead r{true, image.size(), 0};
    for (size_t i = 0; i < out.size() && offset + i < image.size(); ++i) {
      out[i] = image[offset + i];
      r.length = i + 1;
    }
    return r;
  };
}

}  // namespace quorix::cli::test
