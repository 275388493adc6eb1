/*
 * Splits a request target at its first '?' and translates between percent-encoded and plain text.
 * RequestPath and QueryValue both decode through Decoded, which treats '+' as a space only for the
 * query. QueryText goes the other way, and writes a space as %20, which QueryValue reads back.
 */
#include "cli/request_path.h"

#include <span>

#include "protocol/bytes.h"

namespace quorix::cli {

namespace {

int HexDigit(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// %XX decoded (a '%' without two hexadecimal digits kept), and '+' as a space
// when plusIsSpace, up to maxBytes of output.
std::string Decoded(std::string_view text, bool plusIsSpace, size_t maxBytes) {
  ByteReader in({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
  std::string out;
  while (in.remaining() > 0 && out.size() < maxBytes) {
    const uint8_t c = in.u8();
    if (c == '%' && in.has(2)) {
      // Remembered so that a failed decoding can return to just after the '%': "%4G" then comes
      // out unchanged.
      const size_t at = in.position();
      const int high = HexDigit(in.u8()), low = HexDigit(in.u8());
      if (high >= 0 && low >= 0) {
        // For "%2F" the digits are 2 and 15, giving 47, the byte of '/'.
        out += static_cast<char>(high << 4 | low);
        continue;
      }
      in.seek(at);
    }
    out += plusIsSpace && c == '+' ? ' ' : static_cast<char>(c);
  }
  return out;
}

}  // namespace

std::string RequestPath(std::string_view target) {
  // Decoding never lengthens a text, so the target's size as the limit cuts nothing.
  return Decoded(target.substr(0, target.find('?')), false, target.size());
}

std::string_view RequestQuery(std::string_view target) {
  const size_t mark = target.find('?');
  return mark == std::string_view::npos ? std::string_view() : target.substr(mark + 1);
}

std::optional<std::string> QueryValue(std::string_view query, std::string_view key,
                                      size_t maxBytes) {
  while (!query.empty()) {
    const size_t end = query.find('&');
    const std::string_view pair = query.substr(0, end);
    query = end == std::string_view::npos ? std::string_view() : query.substr(end + 1);
    const size_t eq = pair.find('=');
    // One byte beyond the key's length is enough to tell a longer name apart: for key "ab", the
    // name "abcd" decodes to "abc" and does not match.
    if (Decoded(pair.substr(0, eq), true, key.size() + 1) != key) continue;
    if (eq == std::string_view::npos) return std::string();
    return Decoded(pair.substr(eq + 1), true, maxBytes);
  }
  return std::nullopt;
}

std::string QueryText(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : text) {
    // Unsigned, so that bytes from 128 up give a valid index into kHex when shifted.
    const auto c = static_cast<uint8_t>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace quorix::cli
