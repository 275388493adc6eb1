/*
 * Converts MACs, versions and IPv4 addresses between numbers and text. The formatters fill stack
 * buffers that hold their longest result, and the parsers check the whole text before they write,
 * so a failed parse leaves the caller's output as it was.
 */
#include "protocol/text_codec.h"

#include <cstdio>

#include "protocol/mgmt.h"

namespace quorix {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string MacToText(std::span<const uint8_t, 6> mac) {
  char text[13];
  std::snprintf(text, sizeof text, "%02x%02x%02x%02x%02x%02x", mac[0], mac[1], mac[2], mac[3],
                mac[4], mac[5]);
  return text;
}

int TextToBytes(std::string_view text, std::span<uint8_t> out) {
  // The odd last digit is checked too: "abc" writes the byte AB, while "abx" fails.
  for (char c : text)
    if (HexDigit(c) < 0) return -1;
  size_t pairs = text.size() / 2;
  for (size_t i = 0; i < pairs && i < out.size(); ++i)
    out[i] = static_cast<uint8_t>(HexDigit(text[2 * i]) << 4 | HexDigit(text[2 * i + 1]));
  return 0;
}

std::string VersionText(uint16_t major, uint16_t minor, uint16_t revision) {
  char text[32];
  // The minor number is hexadecimal, the others decimal: 1, 16, 5 gives "1.010.005".
  std::snprintf(text, sizeof text, "%d.%03x.%03d", major, minor, revision);
  return text;
}

std::string DottedText(uint32_t hostOrder) {
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", hostOrder >> 24, hostOrder >> 16 & 0xFF,
                hostOrder >> 8 & 0xFF, hostOrder & 0xFF);
  return text;
}

bool ParseDotted(std::string_view text, uint32_t& hostOrder) {
  uint32_t value = 0;
  size_t pos = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (pos >= text.size() || text[pos] != '.') return false;
      ++pos;
    }
    unsigned octet = 0;
    size_t digits = 0;
    // Reading up to a fourth digit lets "1234" be refused below and keeps octet from overflowing.
    // Leading zeroes stay decimal, so "010" is 10.
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && digits < 4) {
      octet = octet * 10 + static_cast<unsigned>(text[pos] - '0');
      ++pos;
      ++digits;
    }
    if (digits == 0 || digits > 3 || octet > 255) return false;
    value = value << 8 | octet;
  }
  // Refuses anything after the fourth octet, even a space.
  if (pos != text.size()) return false;
  hostOrder = value;
  return true;
}

}  // namespace quorix
