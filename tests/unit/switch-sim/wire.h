// Small readers of reply bytes for the simulator's tests.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "protocol/bytes.h"

namespace quorix::sim::test {

// Reads the high byte first, so 00 0b is 11. at() throws on a reply that is too short, which fails
// the test instead of reading past the end.
inline uint16_t Be16(const std::vector<uint8_t>& d, size_t at) {
  return static_cast<uint16_t>(d.at(at) << 8 | d.at(at + 1));
}

struct WireOption {
  uint16_t type = 0;
  std::vector<uint8_t> value;
};

// The options after the header, by their length fields.
inline std::vector<WireOption> OptionsOf(const std::vector<uint8_t>& d) {
  std::vector<WireOption> out;
  ByteReader r(d);
  // The header is 40 bytes long, the same size RequestBuilder sets aside.
  r.seek(40);
  while (r.remaining() >= 4) {
    WireOption o;
    o.type = r.be16();
    uint16_t len = r.be16();
    // The length counts its own four header bytes, so 6 means a value of two bytes. It is checked
    // against 4 first because the unsigned subtraction would wrap to a huge number. A bad option
    // ends the reading, and those before it are still returned.
    if (len < 4 || !r.has(len - 4u)) break;
    auto v = r.view(len - 4u);
    o.value.assign(v.begin(), v.end());
    out.push_back(o);
  }
  return out;
}

// Returns the first match, or null when there is none. The pointer leads into opts, so it must not
// be used after that vector is gone.
inline const WireOption* Find(const std::vector<WireOption>& opts, uint16_t type) {
  for (auto& o : opts) {
    if (o.type == type) return &o;
  }
  return nullptr;
}

// An absent option gives a visible text, so a failed comparison shows what was missing and no null
// pointer is followed.
inline std::string Text(const WireOption* o) {
  return o == nullptr ? std::string("<absent>") : std::string(o->value.begin(), o->value.end());
}

// 0xDEADBEEF stands for an absent option or one whose value is not four bytes long.
inline uint32_t U32(const WireOption* o) {
  if (o == nullptr || o->value.size() != 4) return 0xDEADBEEF;
  return uint32_t{o->value[0]} << 24 | uint32_t{o->value[1]} << 16 | uint32_t{o->value[2]} << 8 |
         o->value[3];
}

// A request as the utility builds it: header, then options appended with Add*.
class RequestBuilder {
 public:
  // The fields are written in wire order, which puts the MAC at byte 4, the command at 12, the
  // protocol id at 16 and the sequence at 26; bytes 28 to 39 stay zero. A mac that is not null
  // must point to six bytes.
  RequestBuilder(uint16_t command, uint32_t protocolId, const uint8_t* mac = nullptr,
                 uint16_t sequence = 0, uint16_t minor = 0, uint16_t revision = 0)
      : bytes_(40, 0) {
    ByteWriter w(bytes_);
    w.be16(2);
    w.be16(minor);
    uint8_t zero[6] = {};
    w.bytes(std::span<const uint8_t>(mac != nullptr ? mac : zero, 6));
    w.be16(revision);
    w.be16(command);
    w.be16(0);
    w.be32(protocolId);
    w.zeros(6);
    w.be16(sequence);
  }
  // Returns the builder so that calls can be chained. The text has no closing zero: "pw" gives an
  // option of length 6.
  RequestBuilder& Text(uint16_t type, const std::string& t) {
    Head(type, 4 + t.size());
    bytes_.insert(bytes_.end(), t.begin(), t.end());
    return *this;
  }
  RequestBuilder& U32(uint16_t type, uint32_t v) {
    Head(type, 8);
    for (int s = 24; s >= 0; s -= 8) bytes_.push_back(static_cast<uint8_t>(v >> s));
    return *this;
  }
  RequestBuilder& U16(uint16_t type, uint16_t v) {
    Head(type, 6);
    bytes_.push_back(static_cast<uint8_t>(v >> 8));
    bytes_.push_back(static_cast<uint8_t>(v));
    return *this;
  }
  RequestBuilder& U8(uint16_t type, uint8_t v) {
    Head(type, 5);
    bytes_.push_back(v);
    return *this;
  }
  // Appends bytes with no option header of their own, so a test can add malformed or cut-off
  // options.
  RequestBuilder& Raw(std::vector<uint8_t> extra) {
    bytes_.insert(bytes_.end(), extra.begin(), extra.end());
    return *this;
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  // Here len is the length of the whole option with these four bytes, as OptionsOf reads it; each
  // caller adds the 4 itself.
  void Head(uint16_t type, size_t len) {
    bytes_.push_back(static_cast<uint8_t>(type >> 8));
    bytes_.push_back(static_cast<uint8_t>(type));
    bytes_.push_back(static_cast<uint8_t>(len >> 8));
    bytes_.push_back(static_cast<uint8_t>(len));
  }
  std::vector<uint8_t> bytes_;
};

}  // namespace quorix::sim::test
