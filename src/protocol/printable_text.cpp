#include "protocol/printable_text.h"

#include <cstdint>

namespace quorix {
namespace {

// The length of the UTF-8 sequence at text[i], or 0 when it is not one (overlong
// forms, surrogates and values above U+10FFFF included).
size_t Utf8SequenceAt(std::string_view text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char b0 = byte(i);
  if (b0 < 0x80) return 1;
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the bounds of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    // After E0 a second byte below A0 would be an overlong form of a value under U+0800; after ED
    // one above 9F would be a surrogate.
    if (b0 == 0xE0) low = 0xA0;
    if (b0 == 0xED) high = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    if (b0 == 0xF0) low = 0x90;
    if (b0 == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // Must come before the reads below. A sequence cut off at the end counts as invalid, so a final
  // E2 82 becomes two replacements, one for each byte.
  if (i + length > text.size()) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (size_t k = 2; k < length; ++k)
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  return length;
}

// The code point of a valid sequence of n bytes at text[i].
uint32_t CodePoint(std::string_view text, size_t i, size_t n) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[i + k]); };
  if (n == 1) return byte(0);
  // The shift leaves the lead byte's payload bits: 0x1F, 0x0F or 0x07 for two, three or four
  // bytes. E2 82 AC gives 0x2, then 0x82, then 0x20AC.
  uint32_t value = byte(0) & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) value = (value << 6) | (byte(k) & 0x3F);
  return value;
}

bool IsBidiControl(uint32_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

bool IsUnsafe(uint32_t c, Breaks breaks) {
  if (breaks == Breaks::Keep && (c == '\t' || c == '\r' || c == '\n')) return false;
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || IsBidiControl(c);
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Walks text's UTF-8 sequences once: each byte that starts no valid sequence
// becomes U+FFFD, and each valid sequence of n bytes at i becomes what
// map(i, n) gives.
template <typename Map>
std::string MapUtf8(std::string_view text, Map map) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const size_t n = Utf8SequenceAt(text, i);
    if (n == 0) {
      out += kReplacement;
      ++i;
    } else {
      out += map(i, n);
      i += n;
    }
  }
  return out;
}

}  // namespace

std::string PrintableText(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (IsControlChar(c)) c = '?';
  return out;
}

std::string ValidUtf8(std::string_view text) {
  return MapUtf8(text, [&](size_t i, size_t n) { return text.substr(i, n); });
}

std::string SafeText(std::string_view text, Breaks breaks) {
  return MapUtf8(text, [&](size_t i, size_t n) {
    return IsUnsafe(CodePoint(text, i, n), breaks) ? std::string_view("?") : text.substr(i, n);
  });
}

std::string FormulaGuarded(std::string_view text) {
  if (!text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos)
    return "'" + std::string(text);
  return std::string(text);
}

}  // namespace quorix
