// Replies of a switch, a sender that records what the command line sends, and a
// firmware image in memory, for the command-line tests.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "firmware/firmware_file.h"
#include "net/sender.h"
#include "protocol/bytes.h"
#include "protocol/mgmt.h"
#include "settings/settings.h"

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

struct Sent {
  bool tftp = false;
  uint32_t ip = 0;
  uint16_t port = 0;
  std::vector<uint8_t> bytes;
  uint16_t Opcode() const { return bytes.size() >= 2 ? uint16_t(bytes[0] << 8 | bytes[1]) : 0; }
  uint16_t Block() const { return bytes.size() >= 4 ? uint16_t(bytes[2] << 8 | bytes[3]) : 0; }
};

class Recorder : public MgmtSender {
 public:
  Recorder() : previous_(SetNetwork(this)) { CurrentSettings().protocolId = kProtocolId; }
  ~Recorder() override { SetNetwork(previous_); }
  int SendUnicast(uint32_t ip, std::span<uint8_t> d) override {
    sent.push_back({false, ip, 0, {d.begin(), d.end()}});
    return 0;
  }
  int SendBroadcast(std::span<uint8_t> d) override { return SendUnicast(0xFFFFFFFF, d); }
  int SendMulticast(std::span<uint8_t> d) override { return SendUnicast(0, d); }
  int SendTftp(uint32_t ip, std::span<const uint8_t> d, uint16_t port, uint32_t) override {
    sent.push_back({true, ip, port, {d.begin(), d.end()}});
    return 0;
  }
  int LastError() const override { return 0; }
  // The TFTP packets sent to ip, in order.
  std::vector<Sent> Tftp(uint32_t ip) const {
    std::vector<Sent> out;
    for (const Sent& s : sent)
      if (s.tftp && s.ip == ip) out.push_back(s);
    return out;
  }
  std::vector<Sent> sent;

 private:
  MgmtSender* previous_;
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
