/*
 * Plays the switch's side of a firmware upload, turning each incoming datagram into at most one
 * reply. HandleTftp reads the opcode, lets the switch's fault settings drop, silence or fail the
 * exchange, and otherwise moves the session forward. An armed write request opens the transfer,
 * then consecutive DATA blocks grow the image until a short one ends it. The session carries
 * progress between calls, so a transfer must pass the same one each time.
 */
#include "tftp_receiver.h"

#include <algorithm>
#include <cctype>

#include "protocol/bytes.h"

namespace quorix::sim {

namespace {

constexpr uint16_t kErrNotDefined = 0;
constexpr uint16_t kErrAccess = 2;
constexpr uint16_t kErrDiskFull = 3;
constexpr uint16_t kErrIllegal = 4;
constexpr size_t kMaxName = 255;

bool Listed(const std::vector<uint32_t>& list, uint32_t v) {
  return std::find(list.begin(), list.end(), v) != list.end();
}

// Reads a zero-terminated text of at most `cap` bytes; false when there is no zero.
bool ReadZText(ByteReader& r, size_t cap, std::string& out) {
  out.clear();
  while (r.remaining() > 0) {
    uint8_t c = r.u8();
    if (c == 0) return true;
    if (out.size() >= cap) return false;
    out.push_back(static_cast<char>(c));
  }
  return false;
}

// Ignores case, so "OCTET" matches too. The cast to unsigned char matters because tolower is
// undefined for negative values.
bool IsOctet(std::string_view mode) {
  constexpr std::string_view kOctet = "octet";
  if (mode.size() != kOctet.size()) return false;
  for (size_t i = 0; i < mode.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(mode[i])) != kOctet[i]) return false;
  }
  return true;
}

}  // namespace

std::vector<uint8_t> TftpAckPacket(uint16_t block) {
  std::vector<uint8_t> out(4);
  ByteWriter w(out);
  w.be16(kTftpAck);
  w.be16(block);
  return out;
}

std::vector<uint8_t> TftpErrorPacket(uint16_t code, std::string_view text) {
  text = text.substr(0, kTftpBlockSize);
  // The 5 is two bytes of opcode, two of error code and the final zero; "Only octet mode" gives 5
  // + 15 = 20 bytes.
  std::vector<uint8_t> out(5 + text.size());
  ByteWriter w(out);
  w.be16(kTftpError);
  w.be16(code);
  w.text(text);
  w.u8(0);
  return out;
}

std::string SafeFileName(std::string_view name) {
  size_t cut = name.find_last_of("/\\");
  if (cut != std::string_view::npos) name = name.substr(cut + 1);
  std::string out;
  for (char c : name.substr(0, kMaxName)) {
    bool ok = std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
    out.push_back(ok ? c : '_');
  }
  // A name ending in a separator, such as "fw/", leaves nothing after the cut and becomes "image",
  // as do the directory names "." and "..".
  if (out.empty() || out == "." || out == "..") out = "image";
  return out;
}

TftpOutcome HandleTftp(std::span<const uint8_t> datagram, SimSwitch& sw, TftpSession& s) {
  TftpOutcome out;
  // Nothing here clears silenced, so even a new write request stays unanswered until the caller
  // resets the session.
  if (s.silenced) return out;
  if (sw.tftp.loss.Active() && ShouldDrop(sw.tftp.loss)) {
    out.dropped = true;
    return out;
  }
  ByteReader r(datagram);
  uint16_t opcode = r.be16();
  if (!r.ok()) return out;

  // The block this datagram would bring, and the answer to it when all goes well.
  uint32_t block = 0;
  if (opcode == kTftpWrq) {
    std::string name, mode;
    if (!ReadZText(r, kMaxName, name) || !ReadZText(r, 32, mode)) {
      out.reply = TftpErrorPacket(kErrIllegal, "Malformed write request");
      return out;
    }
    if (!IsOctet(mode)) {
      out.reply = TftpErrorPacket(kErrIllegal, "Only octet mode");
      return out;
    }
    if (!sw.upgradeArmed) {
      out.reply = TftpErrorPacket(kErrAccess, "Upgrade not triggered");
      return out;
    }
    block = 0;
    if (sw.tftp.errorAtBlock == 0) {
      s.state = TftpSession::State::kFailed;
      out.reply = TftpErrorPacket(sw.tftp.errorCode, sw.tftp.errorText);
      return out;
    }
    // A repeated write request starts over, as the sender does.
    s.state = TftpSession::State::kReceiving;
    s.fileName = name;
    s.image.clear();
    s.lastBlock = 0;
  } else if (opcode == kTftpData) {
    block = r.be16();
    if (!r.ok()) return out;
    std::span<const uint8_t> data = r.view(r.remaining());
    if (Listed(sw.tftp.dropDataBlocks, block)) {
      out.dropped = true;
      return out;
    }
    // Must come before the kReceiving check, which would leave a sender that missed the last ACK
    // without an answer.
    if (s.state == TftpSession::State::kDone && block == s.lastBlock) {
      out.reply = TftpAckPacket(static_cast<uint16_t>(block));  // our final ACK was lost
      return out;
    }
    if (s.state != TftpSession::State::kReceiving) return out;
    if (block == s.lastBlock) {
      out.reply = TftpAckPacket(static_cast<uint16_t>(block));  // a resend: ACK again
      return out;
    }
    // Past block 65535 the number wraps to 0, which the order check below drops.
    if (s.lastBlock == 0xFFFF) {
      // Block 65535 was full, or the state would be kDone, so the image already holds 65535 * 512
      // = 33553920 bytes.
      s.state = TftpSession::State::kFailed;
      out.reply = TftpErrorPacket(kErrDiskFull, "Image too large");
      return out;
    }
    // After block 5 only block 6 goes on; block 7 gets no reply and leaves the session unchanged.
    if (block != s.lastBlock + 1u) return out;
    // A negative setting turns this off. With 3, blocks 1 to 3 are handled as usual and block 4 is
    // neither stored nor answered.
    if (sw.tftp.silentAfterBlock >= 0 && block > sw.tftp.silentAfterBlock) {
      s.silenced = true;
      return out;
    }
    if (sw.tftp.errorAtBlock >= 0 && block == sw.tftp.errorAtBlock) {
      s.state = TftpSession::State::kFailed;
      out.reply = TftpErrorPacket(sw.tftp.errorCode, sw.tftp.errorText);
      return out;
    }
    if (data.size() > kTftpBlockSize) {
      s.state = TftpSession::State::kFailed;
      out.reply = TftpErrorPacket(kErrIllegal, "Block too long");
      return out;
    }
    s.image.insert(s.image.end(), data.begin(), data.end());
    s.lastBlock = static_cast<uint16_t>(block);
    // A 1024-byte image therefore needs an empty block 3 to finish. Disarming refuses further
    // write requests until upgradeArmed is set again.
    if (data.size() < kTftpBlockSize) {
      s.state = TftpSession::State::kDone;
      sw.upgradeArmed = false;
      out.completed = true;
    }
  } else if (opcode == kTftpRrq) {
    out.reply = TftpErrorPacket(kErrAccess, "Read not supported");
    return out;
  } else {
    // ACK and ERROR packets get no reply, so two ends cannot keep answering each other's errors.
    if (opcode != kTftpAck && opcode != kTftpError) {
      out.reply = TftpErrorPacket(kErrNotDefined, "Unknown opcode");
    }
    return out;
  }

  // The block is already stored by now, so a lost ACK makes the sender repeat it and the resend
  // branch answers without consulting dropAckBlocks. completed stays set even when the final ACK
  // is dropped.
  if (Listed(sw.tftp.dropAckBlocks, block) || (sw.tftp.loss.Active() && ShouldDrop(sw.tftp.loss))) {
    out.dropped = true;
    return out;
  }
  out.reply = TftpAckPacket(static_cast<uint16_t>(block));
  return out;
}

}  // namespace quorix::sim
