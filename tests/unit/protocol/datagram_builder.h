// Builds reply datagrams byte by byte for the codec tests, in a cleared
// 1500-byte buffer as reply reception receives them.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "protocol/bytes.h"
#include "protocol/mgmt.h"

namespace quorix::test {

class DatagramBuilder {
 public:
  explicit DatagramBuilder(uint16_t revision = 2) {
    MgmtHeader h;
    h.versionMajor = 2;
    h.versionMinor = 1;
    h.versionRevision = revision;
    h.command = kReplyDiscovery;
    EncodeHeader(h, buf_);
    length_ = kHeaderSize;
  }

  DatagramBuilder& Raw(std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) buf_[length_++] = b;
    return *this;
  }
  DatagramBuilder& Be16(uint16_t v) { return Raw({uint8_t(v >> 8), uint8_t(v)}); }
  DatagramBuilder& Be32(uint32_t v) {
    return Raw({uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
  }
  // An option whose length field matches its value.
  DatagramBuilder& Text(uint16_t type, std::string_view text) {
    Be16(type).Be16(static_cast<uint16_t>(4 + text.size()));
    for (char c : text) buf_[length_++] = static_cast<uint8_t>(c);
    return *this;
  }
  DatagramBuilder& U32(uint16_t type, uint32_t v) { return Be16(type).Be16(8).Be32(v); }

  std::span<const uint8_t> Buffer() const { return buf_; }
  size_t Length() const { return length_; }

 private:
  std::array<uint8_t, kDatagramSize> buf_{};
  size_t length_ = 0;
};

}  // namespace quorix::test
