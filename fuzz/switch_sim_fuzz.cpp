// The simulator's readers over any input: the first byte picks the reader and its
// settings; management requests, TFTP datagrams (a sequence of them split at 0xFF
// 0xFE) and switch configuration text.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mgmt_reply.h"
#include "sim_switch.h"
#include "switch_config.h"
#include "tftp_receiver.h"

namespace {

constexpr uint32_t kProtocolId = 0x7A3E51C4;

// The fixed line gives the switch an address, a password and a three-address pool. The flags are
// set after parsing, so the mode bits decide them: 2 means armed but not in the loader.
quorix::sim::SimSwitch Switch(uint8_t mode) {
  quorix::sim::SimSwitch sw;
  std::string error;
  quorix::sim::ParseSwitchLine(
      "ip=10.77.1.1 prefix=16 password=secret dhcp-pool=10.77.5.1-10.77.5.3", sw, error);
  sw.loader = (mode & 1) != 0;
  sw.upgradeArmed = (mode & 2) != 0;
  return sw;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  std::span<const uint8_t> rest(data + 1, size - 1);
  // The same byte gives reader and settings: 9 picks case 0 (9 % 3) and passes mode 2 (9 >> 2), an
  // armed switch.
  switch (mode % 3) {
    case 0: {
      quorix::sim::SimSwitch sw = Switch(mode >> 2);
      quorix::sim::RequestMeta meta;
      meta.srcIp = 0x0A4D0001;
      meta.srcPort = 20001;
      quorix::sim::MgmtOutcome out = quorix::sim::HandleRequest(rest, kProtocolId, sw, meta);
      if (out.answer && out.reply.size() < 40) __builtin_trap();
      quorix::sim::CommitPendingAddress(sw);
      break;
    }
    case 1: {
      // One switch and one session serve the whole sequence, so later datagrams meet the state
      // earlier ones left.
      quorix::sim::SimSwitch sw = Switch(2);
      quorix::sim::TftpSession session;
      size_t start = 0;
      // Bytes 01 FF FE 02 give two datagrams, 01 and 02: the cut at i = 1 moves start to 3, and
      // the end of input closes the second. A separator at the very end adds no empty datagram,
      // but one at the start does.
      for (size_t i = 0; i + 1 < rest.size() || start < rest.size(); ++i) {
        bool cut = i + 1 < rest.size() && rest[i] == 0xFF && rest[i + 1] == 0xFE;
        if (!cut && i + 1 < rest.size()) continue;
        size_t end = cut ? i : rest.size();
        quorix::sim::HandleTftp(rest.subspan(start, end - start), sw, session);
        // Block numbers have 16 bits, so an image can hold at most 65535 full blocks.
        if (session.image.size() > 65535u * quorix::sim::kTftpBlockSize) __builtin_trap();
        start = cut ? i + 2 : rest.size();
        if (!cut) break;
        ++i;
      }
      break;
    }
    default: {
      std::string_view text(reinterpret_cast<const char*>(rest.data()), rest.size());
      std::vector<quorix::sim::SimSwitch> switches;
      std::string error;
      quorix::sim::ParseSwitchFile(text, switches, error);
      break;
    }
  }
  return 0;
}
